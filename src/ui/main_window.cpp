/*
 * Builds the main window by hand: a central widget holding the news tree, title panel, page view,
 * activity log list, two progress bars and two splitter bars, plus four named status-bar panels,
 * with no layout manager. Geometry comes from layoutPanes, which turns a PaneLayoutInput (client
 * size, shown panes, splitter positions in twips) into a PaneLayout and applies it. The
 * constructor creates the controller, scheduler, connection monitor and page helpers in dependency
 * order, then menus and signal connections; startUp must run afterwards to fill the tree, restore
 * placement and start the timers. An event filter on the tree, its viewport and the log viewport
 * turns key releases and mouse releases into page shows and popup menus. Closing goes to the tray
 * when CloseToTray is on and the close came from the user; otherwise shutDown saves placement and
 * quits.
 */
#include "ui/main_window.h"

#include "core/app_context.h"
#include "core/options.h"
#include "core/settings_store.h"
#include "download/connection_monitor.h"
#include "download/download_control.h"
#include "download/update_scheduler.h"
#include "extras/program_extras.h"
#include "feed/delete_commands.h"
#include "feed/news_tree_controller.h"
#include "pages/local_pages.h"
#include "pages/news_pages.h"
#include "pages/templates.h"
#include "platform/network_state.h"
#include "platform/user_name.h"
#include "ui/activity_log_model.h"
#include "ui/add_site_dialog.h"
#include "ui/alert_center.h"
#include "ui/desktop_shell.h"
#include "ui/framing_panels.h"
#include "ui/message_box_asker.h"
#include "ui/news_tree_model.h"
#include "ui/opml_commands.h"
#include "ui/options_dialog.h"
#include "ui/page_view_widget.h"
#include "ui/reading_keys.h"
#include "ui/splash_window.h"
#include "ui/splitter_bar.h"
#include "ui/store_problems.h"
#include "ui/title_panel_widget.h"
#include "ui/tray_host.h"
#include "ui/tray_icon.h"
#include "ui/tree_filter_bar.h"
#include "ui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

// The resources live in a static library: their registration must be pulled in by hand, and
// Q_INIT_RESOURCE only works outside a namespace.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace brindle {

namespace {

// The key every Save/Restore placement call in this file is given, so size and position are stored
// and read under the same name.
const QString kWindowName = QStringLiteral("frmMain");
// The minimum size is used both by setMinimumSize and by RestoreWindowSize, so a restored size is
// held to the same limits the window enforces.
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;

// A caption shown as it is: an ampersand in a feed title is no mnemonic.
QString menuText(const QString &caption)
{
    // Doubling each ampersand makes Qt draw it literally: "News & Views" becomes "News && Views",
    // shown as "News & Views" with no underlined V.
    QString text = caption;
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

// The construction order matters: the alerts and tray exist before the hooks that point at them,
// the controller before buildWidgets (the tree model reads the same m_tree), the widgets before
// NewsPages and LocalPages (they keep references to the page view and title panel), and the
// scheduler and monitor before OptionsSaver, buildMenus and connectPieces. m_asker starts as the
// message-box asker.
MainWindow::MainWindow(SettingsStore &store, AppContext &context,
                       platform::ConnectionQuery &connection, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_context(context), m_connection(connection),
      m_options(std::make_unique<Options>(store, context)),
      m_shell(std::make_unique<DesktopShell>()),
      m_boxAsker(std::make_unique<MessageBoxAsker>(this)), m_asker(m_boxAsker.get()),
      m_popupState(initialPopupMenu())
{
    setWindowTitle(context.programName);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // On the application, so that every dialog and message box takes it too.
    // The program's own icon, the one its desktop entry installs.
    initAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/brindle.svg")));
    // The window takes the application icon explicitly as well, so it does not depend on the
    // window being shown after the application icon was set.
    setWindowIcon(QApplication::windowIcon());

    m_alerts = new AlertCenter(context.programName,
                               context.programName + u' ' + context.versionText, this);
    m_trayIcon = new TrayIcon(*this, m_images, *m_alerts, m_log, this);
    // m_tray is the interface pointer the rest of the window uses; m_trayIcon keeps the concrete
    // type for setContextMenu and the hooks.
    m_tray = m_trayIcon;
    // While the tray restores the window, m_restoring keeps windowStateOrSizeChanged from sending
    // it straight back to the tray; that method clears the flag after one pass.
    m_trayIcon->setRestoringHook([this] { m_restoring = true; });
    m_alerts->setRestoreHandler([this] { bringWindowBack(*this, m_tray); });
    m_storeProblems = std::make_unique<StoreProblems>(store, m_log, this);

    DesktopHooks hooks;
    hooks.alerts = m_alerts;
    hooks.tray = m_trayIcon;
    hooks.window = this;
    // The window itself stands in as the splash target: advance() forwards to the splash window
    // while one exists.
    hooks.splash = this;
    hooks.images = &m_images;
    m_controller = std::make_unique<NewsTreeController>(store, context, m_tree, hooks);

    buildWidgets();
    m_newsPages =
        std::make_unique<NewsPages>(*m_controller, *m_pageView, *m_titlePanel, *m_shell, m_log);
    m_control = new bkDLControl(nullptr, this);
    m_extras = std::make_unique<ProgramExtras>(
        context, m_log, hooks.alerts, programVersion(),
        [this](const DownloadEntry &entry) { m_scheduler->queueDownload(entry); });
    // The extras' download callback reads m_scheduler only when it runs, and it is assigned here.
    m_scheduler =
        new UpdateScheduler(*m_controller, m_log, *m_control, hooks, m_extras.get(), 1000, this);
    m_monitor = new ConnectionMonitor(store, context, connection, this);
    m_localPages = std::make_unique<LocalPages>(context, *m_options, *m_pageView, *m_titlePanel,
                                                NO_Right_Click_Script(),
                                                // Asked afresh: the monitor knows nothing
                                                // before its first check.
                                                [this] { return m_connection.query().isOnline; });
    OptionsSaveTarget &saveTarget = *this;
    m_optionsSaver = std::make_unique<OptionsSaver>(store, context, *m_controller, *m_scheduler,
                                                    *m_monitor, saveTarget, m_log);
    buildMenus();
    connectPieces();
    addReadingComforts();
    // Installed last, after buildWidgets has put the window's own event filter on the tree view.
    installReadingKeys(m_treeView, readingCommands());
}

MainWindow::~MainWindow()
{
    // The machinery and the views go before the controller, the models and the tree they use.
    delete m_scheduler;
    delete m_monitor;
    delete m_control;
    // Members of m_central's children must stop being touched here: the models and binder are
    // children of m_central and die with it.
    m_treeView = nullptr; // the event filter lets everything pass from here on
    m_logView = nullptr;
    delete m_central;
    m_central = nullptr;
}

void MainWindow::setQuestionAsker(QuestionAsker *asker)
{
    // A null pointer goes back to the message-box asker, so m_asker is never null for the delete
    // commands.
    m_asker = asker ? asker : m_boxAsker.get();
}

// Creates every child of the central widget without a layout: placePanes sets each geometry. The
// central widget's own Resize events come back through eventFilter to drive the layout.
void MainWindow::buildWidgets()
{
    m_central = new QWidget(this);
    setCentralWidget(m_central);
    m_central->installEventFilter(this);

    m_framing = std::make_unique<FramingPanels>(m_central);
    m_treeView = new QTreeView(m_central);
    m_treeView->setObjectName(QStringLiteral("tv"));
    m_treeView->setHeaderHidden(true);
    // Every row is one line in the same font: the view need not measure each of 100,000 items.
    m_treeView->setUniformRowHeights(true);
    m_treeView->setIndentation(twipsToPixels(250));
    m_treeView->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_treeView->setContextMenuPolicy(Qt::PreventContextMenu);
    m_treeModel = new NewsTreeModel(m_tree, &m_images, m_central);
    m_binder = new NewsTreeViewBinder(*m_treeModel, *m_treeView, m_central);
    // Key presses and releases arrive at the tree view itself, mouse releases at its viewport, so
    // both are filtered.
    m_treeView->installEventFilter(this);
    m_treeView->viewport()->installEventFilter(this);

    m_titlePanel = new TitlePanelWidget(m_central);
    m_pageView = new PageViewWidget(m_context.programFolder, m_central);

    m_logView = new QListView(m_central);
    m_logView->setObjectName(QStringLiteral("lvLog"));
    m_logModel = new ActivityLogModel(m_log, &m_images, m_central);
    m_logView->setModel(m_logModel);
    m_logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logView->setContextMenuPolicy(Qt::PreventContextMenu);
    // Only mouse releases on the log are needed, for its right-click popup, and those arrive at
    // the viewport.
    m_logView->viewport()->installEventFilter(this);

    m_downloadProgress = new QProgressBar(m_central);
    m_downloadProgress->setObjectName(QStringLiteral("pBarXML"));
    m_downloadProgress->setTextVisible(false);
    m_webProgress = new QProgressBar(m_central);
    m_webProgress->setObjectName(QStringLiteral("pBarWeb"));
    m_webProgress->setTextVisible(false);

    m_verticalBar = new SplitterBar(Qt::Vertical, m_central);
    m_verticalBar->setObjectName(QStringLiteral("picSplitterV"));
    m_horizontalBar = new SplitterBar(Qt::Horizontal, m_central);
    m_horizontalBar->setObjectName(QStringLiteral("picSplitterH"));

    auto *bar = statusBar();
    bar->setFixedHeight(layout::kStatusBarHeightPixels);
    bar->setSizeGripEnabled(false);
    // setStatus, statusText and statusIconKey look panels up by these four names; setStatus must
    // only be given one of them.
    for (const QString &name : {QStringLiteral("ver"), QStringLiteral("net"),
                                QStringLiteral("user"), QStringLiteral("web")}) {
        auto *panel = new QWidget(bar);
        panel->setObjectName(name);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(2);
        StatusPanel status;
        status.icon = new QLabel(panel);
        status.text = new QLabel(panel);
        // Plain text so that markup in a feed's status text shows as written.
        status.text->setTextFormat(Qt::PlainText);
        row->addWidget(status.icon);
        row->addWidget(status.text, 1);
        m_panels.insert(name, status);
        // The web panel gets stretch 1 and takes the width the other three leave.
        if (name == QStringLiteral("web"))
            bar->addWidget(panel, 1);
        else
            bar->addWidget(panel);
    }
}

// Builds the popup with one action per PopupMenuState entry, in entry order, so m_popupActions[i]
// matches entries[i]; each submenu fills its own vector the same way. applyPopupState and the
// handlers below index the vectors by those enum values, so the order must not change.
void MainWindow::buildMenus()
{
    m_popup = new QMenu(this);
    const PopupMenuState initial = initialPopupMenu();
    const auto addSubMenu = [this](const auto &entries, QVector<QAction *> &actions) {
        auto *menu = new QMenu(m_popup);
        for (const MenuEntry &entry : entries) {
            // A caption of "-" marks a separator in both the top level and the submenus.
            actions.push_back(entry.caption == QStringLiteral("-")
                                  ? menu->addSeparator()
                                  : menu->addAction(menuText(entry.caption)));
        }
        return menu;
    };
    for (int i = 0; i < PopupMenuState::EntryCount; ++i) {
        const MenuEntry &entry = initial.entries[std::size_t(i)];
        QAction *action = nullptr;
        if (i == PopupMenuState::Subscription) {
            action = m_popup->addMenu(addSubMenu(initial.subscriptionMenu, m_subscriptionActions));
        } else if (i == PopupMenuState::Group) {
            action = m_popup->addMenu(addSubMenu(initial.groupMenu, m_groupActions));
        } else if (i == PopupMenuState::CustomContent) {
            action =
                m_popup->addMenu(addSubMenu(initial.customContentMenu, m_customContentActions));
        } else if (entry.caption == QStringLiteral("-")) {
            action = m_popup->addSeparator(); // a separator with a text shows it in some styles
        } else {
            // Created empty: the text is set just below, and applyPopupState sets it again
            // together with the enabled state.
            action = m_popup->addAction(QString());
        }
        if (!action->isSeparator())
            action->setText(menuText(entry.caption));
        m_popupActions.push_back(action);
    }
    // Applies the initial captions and enabled states before any handler is connected.
    applyPopupState();

    const auto on = [this](QAction *action, auto handler) {
        connect(action, &QAction::triggered, this, handler);
    };
    on(m_popupActions[PopupMenuState::MarkRead], [this] { markReadStatus(true); });
    on(m_popupActions[PopupMenuState::MarkUnread], [this] { markReadStatus(false); });
    on(m_subscriptionActions[PopupMenuState::SubscriptionAdd], [this] { addSubscription(); });
    on(m_subscriptionActions[PopupMenuState::SubscriptionEdit], [this] { editSubscription(); });
    on(m_subscriptionActions[PopupMenuState::SubscriptionDelete], [this] { deleteSubscription(); });
    on(m_subscriptionActions[PopupMenuState::SubscriptionUpdate], [this] {
        if (NewsNode *node = selectedNode())
            updateSubscription(node->key());
    });
    on(m_groupActions[PopupMenuState::GroupAdd], [this] { addGroup(); });
    on(m_groupActions[PopupMenuState::GroupEdit], [this] { editGroup(); });
    on(m_groupActions[PopupMenuState::GroupDelete], [this] { deleteGroup(); });
    on(m_customContentActions[PopupMenuState::CheckWithoutContent], [this] {
        m_scheduler->requestCustomContent(m_scheduler->subscriptionsWithoutCustomContent());
    });
    on(m_customContentActions[PopupMenuState::CheckAll],
       [this] { m_scheduler->requestCustomContent(m_controller->subscriptions().siteIds()); });
    on(m_customContentActions[PopupMenuState::CheckSelected], [this] {
        if (NewsNode *node = selectedNode())
            m_scheduler->requestCustomContent({node->key()});
    });
    on(m_popupActions[PopupMenuState::UpdateAll], [this] { updateAll(); });
    on(m_popupActions[PopupMenuState::ClearLog], [this] { clearLog(); });
    // Local page numbers: 2 is Help, 1 Donate, 0 About; the same numbers are used in the main menu
    // and by showLocalPage.
    on(m_popupActions[PopupMenuState::Help], [this] { showLocalPage(2); });
    on(m_popupActions[PopupMenuState::Donate], [this] { showLocalPage(1); });
    on(m_popupActions[PopupMenuState::About], [this] { showLocalPage(0); });
    on(m_popupActions[PopupMenuState::MakersSite], [this] { openMakersSite(); });
    on(m_popupActions[PopupMenuState::Exit], [this] { exitProgram(); });
    on(m_popupActions[PopupMenuState::Settings], [this] { openOptions(); });

    // The menu bar repeats the popup's program-wide commands, always enabled, and adds the OPML
    // commands and the web-pictures switch.
    m_mainMenu = menuBar()->addMenu(QStringLiteral("&Menu"));
    on(m_mainMenu->addAction(QStringLiteral("&Settings")), [this] { openOptions(); });
    m_mainMenu->addSeparator();
    on(m_mainMenu->addAction(QStringLiteral("Update ALL Subscriptions")), [this] { updateAll(); });
    m_mainMenu->addSeparator();
    on(m_mainMenu->addAction(QStringLiteral("Clear Activity Log")), [this] { clearLog(); });
    m_mainMenu->addSeparator();
    on(m_mainMenu->addAction(QStringLiteral("&Help")), [this] { showLocalPage(2); });
    on(m_mainMenu->addAction(QStringLiteral("&Donate")), [this] { showLocalPage(1); });
    on(m_mainMenu->addAction(QStringLiteral("&About")), [this] { showLocalPage(0); });
    m_mainMenu->addSeparator();
    on(m_mainMenu->addAction(QStringLiteral("Vantory")), [this] { openMakersSite(); });
    m_mainMenu->addSeparator();
    on(m_mainMenu->addAction(QStringLiteral("&Exit")), [this] { exitProgram(); });
    m_mainMenu->addSeparator();
    // refreshUpdateAll is passed in so the popup's Update All entry follows the subscription count
    // after an OPML command changes it.
    m_opml = new OpmlCommands(*m_controller, m_log, this, [this] { refreshUpdateAll(); });
    m_opml->addTo(m_mainMenu);
    m_mainMenu->addSeparator();
    m_webPicturesAction = m_mainMenu->addAction(QStringLiteral("Show pictures from the web"));
    m_webPicturesAction->setCheckable(true);
    // Called only now: before the action exists, showWebPicturesSetting returns at once.
    showWebPicturesSetting();
    // Only user toggles reach this handler, because showWebPicturesSetting blocks the action's
    // signals while it syncs the check mark.
    connect(m_webPicturesAction, &QAction::toggled, this, [this](bool shown) {
        m_options->setShowWebPictures(shown);
        m_pageView->setWebPicturesShown(shown);
    });

    m_trayMenu = new QMenu(this);
    // Without a tray the command just shows and activates the window.
    on(m_trayMenu->addAction(menuText(QStringLiteral("Open ") + m_context.programName)), [this] {
        if (m_tray) {
            m_tray->GetFromTray();
        } else {
            showNormal();
            activateWindow();
        }
    });
    m_trayMenu->addSeparator();
    on(m_trayMenu->addAction(QStringLiteral("Settings")), [this] { openOptions(); });
    m_trayMenu->addSeparator();
    on(m_trayMenu->addAction(QStringLiteral("Update ALL Subscriptions")), [this] { updateAll(); });
    m_trayMenu->addSeparator();
    on(m_trayMenu->addAction(QStringLiteral("Exit")), [this] { exitProgram(); });
    m_trayIcon->setContextMenu(m_trayMenu);
}

void MainWindow::connectPieces()
{
    connect(m_verticalBar, &SplitterBar::dragMoved, this, &MainWindow::verticalSplitterDragged);
    connect(m_horizontalBar, &SplitterBar::dragMoved, this, &MainWindow::horizontalSplitterDragged);
    connect(m_verticalBar, &SplitterBar::dragFinished, this,
            [this] { splitterDragFinished(Qt::Vertical); });
    connect(m_horizontalBar, &SplitterBar::dragFinished, this,
            [this] { splitterDragFinished(Qt::Horizontal); });
    // A session that ends closes the window as the program's own close: no trip to the tray.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_programClosing = true; });
    connect(m_monitor, &ConnectionMonitor::panelChanged, this,
            [this](const QString &text, const QString &iconKey) {
                setStatus(QStringLiteral("net"), text, iconKey);
            });
    connect(m_monitor, &ConnectionMonitor::startPageRequested, this,
            [this] { m_localPages->SHOW_Start_Page(); });
    // A maximum below 1 is raised to 1, since a QProgressBar with both bounds at 0 shows a busy
    // indicator; the value is clamped to it. Example: (0, 5) gives maximum 1, value 1; (10, 12)
    // gives maximum 10, value 10.
    connect(m_scheduler, &UpdateScheduler::downloadProgress, this, [this](int maximum, int value) {
        m_downloadProgress->setMaximum(std::max(maximum, 1));
        m_downloadProgress->setValue(std::clamp(value, 0, std::max(maximum, 1)));
    });
    connect(m_pageView, &PageViewWidget::statusTextChanged, this, [this](const QString &text) {
        setStatus(QStringLiteral("web"), text, QStringLiteral("browser"));
    });
    connect(m_pageView, &PageViewWidget::loadProgress, this, [this](int percent) {
        m_webProgress->setMaximum(100);
        m_webProgress->setValue(std::clamp(percent, 0, 100));
    });
    // The online about page ends either way once: loaded, or not (failed, refused, or stopped by
    // the engine without an error), and then the local about page stands in for it.
    const auto startPageEnded = [this](bool ok) {
        // Only a load tagged "INIT" is the online start page. Clearing the tag first makes
        // whichever of loadFinished and navigationError arrives second do nothing, so the local
        // About page is shown at most once.
        if (m_pageView->tag() != QStringLiteral("INIT"))
            return;
        m_pageView->setTag(QString());
        if (!ok)
            m_localPages->SHOW_Local_Page(0);
    };
    connect(m_pageView, &PageViewWidget::loadFinished, this, startPageEnded);
    connect(m_pageView, &PageViewWidget::navigationError, this,
            [startPageEnded](const QUrl &, const QString &) { startPageEnded(false); });
    // Opened window-modal without blocking the caller, and deleted when closed.
    connect(m_pageView, &PageViewWidget::windowCloseRequested, this, [this] {
        auto *box =
            new QMessageBox(QMessageBox::Critical, QStringLiteral("Closing..."),
                            QStringLiteral("You cannot close this page when viewed within the ") +
                                m_context.programName + QStringLiteral(" browser"),
                            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    connect(m_pageView, &PageViewWidget::externalLinkRequested, this,
            [this](const QUrl &url) { m_shell->ShellOpen(url.toString()); });
    connect(m_titlePanel, &TitlePanelWidget::linkActivated, this,
            [this](const QString &link, const QString &linkTag, Qt::MouseButton button) {
                // The subscription named by the link's tag decides, through its effective
                // ExternalBrowser switch, where linkClickAction sends the link.
                const qint32 setting = readSubscriptionSwitch(m_store, m_context, linkTag,
                                                              SubscriptionSwitch::ExternalBrowser)
                                           .effective;
                switch (linkClickAction(linkTag, link, setting, button)) {
                case LinkClickAction::OpenInPageView:
                    m_pageView->followLink(link); // Alt+Left comes back to this page
                    break;
                case LinkClickAction::OpenExternally:
                case LinkClickAction::OpenMakerSite:
                    m_shell->ShellOpen(link);
                    break;
                case LinkClickAction::Nothing:
                    break;
                }
            });
}

// Run by startUp before the tree is built: the status panels get their starting texts and icons,
// and the cached pane flags are read.
void MainWindow::prepareControls()
{
    m_logView->setIconSize(QSize(16, 16));
    readShownPanes();

    // No icon yet; startUp sets the tray icon on this panel once the tree is built.
    setStatus(QStringLiteral("ver"), m_context.versionText + u' ', QString());
    setStatus(QStringLiteral("web"), QString(), QStringLiteral("browser"));
    // Stays Offline until the connection monitor reports through panelChanged.
    setStatus(QStringLiteral("net"), QStringLiteral("Offline"), QStringLiteral("net_offline"));

    m_verticalBar->setDragColour(colourFromValue(m_context.splitterDragColour));
    m_horizontalBar->setDragColour(colourFromValue(m_context.splitterDragColour));

    m_webProgress->setValue(0);
    m_downloadProgress->setValue(0);

    showSettingsMode(m_options->isOn(Option::MultiUser));
}

void MainWindow::readShownPanes()
{
    // Read once: only saving the options changes them, and the layout runs on every resize.
    m_shownPanes.log = m_options->isOn(Option::ShowActivityLog);
    m_shownPanes.downloadProgress = m_options->isOn(Option::ShowDownloadProgress);
    m_shownPanes.webProgress = m_options->isOn(Option::ShowWebProgress);
}

void MainWindow::showSettingsMode(bool multiUser)
{
    // The single/multi user switch changes which settings are read, so the web-pictures check mark
    // is re-read here too.
    showWebPicturesSetting();
    if (multiUser) {
        setStatus(QStringLiteral("user"),
                  QStringLiteral("Multi user settings (") + platform::userName() +
                      QStringLiteral(") "),
                  QStringLiteral("user_multi"));
    } else {
        setStatus(QStringLiteral("user"), QStringLiteral("Single user settings "),
                  QStringLiteral("user_single"));
    }
}

void MainWindow::showWebPicturesSetting()
{
    // The active hive's: after a switch of hives the other one's choice holds.
    if (!m_webPicturesAction)
        return;
    const bool shown = m_options->showsWebPictures();
    const QSignalBlocker blocker(m_webPicturesAction);
    m_webPicturesAction->setChecked(shown);
    m_pageView->setWebPicturesShown(shown);
}

void MainWindow::restorePlacement()
{
    // Size first, then position, so the position is applied to the window's final size.
    RestoreWindowSize(m_store, m_context, kWindowName, *this, kMinimumWidth, kMinimumHeight);
    RestoreWindowPosition(m_store, m_context, kWindowName, *this);
    update();
}

void MainWindow::showRebuildSplash(int groupCount, int subscriptionCount)
{
    // An existing splash window is reused and restarted with the new counts.
    if (!m_splash)
        m_splash = std::make_unique<SplashWindow>(m_context);
    m_splash->startProgress(groupCount, subscriptionCount);
    m_splash->show();
}

void MainWindow::showPanesFromOptions()
{
    readShownPanes();
    // The log's height may have gone back to its default.
    m_splitters = readSplitterPositions(m_store, m_context);
    layoutPanes();
}

void MainWindow::startUp()
{
    // Built out of sight.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(2 * screen->geometry().width(), 2 * screen->geometry().height());

    // The splash counts every group and subscription before buildTree; advance() moves it on.
    m_splash = std::make_unique<SplashWindow>(m_context);
    SubscriptionStore &subscriptions = m_controller->subscriptions();
    m_splash->startProgress(int(subscriptions.groupIds().size()),
                            int(subscriptions.siteIds().size()));
    m_splash->show();

    prepareControls();
    m_controller->buildTree();
    showAllFailures();
    m_storeProblems->reportUnreadableFiles();

    // Update All is enabled only when at least one subscription exists after the tree is built.
    refreshUpdateAll();
    if (m_options->value(Option::CheckAtStartup) == 1)
        m_scheduler->UpdateAllSubscriptions();

    m_log.add(QStringLiteral("Starting ") + m_context.programName + u' ' + m_context.versionText,
              LogCustom, QStringLiteral("tray_icon"));
    if (!m_context.webSpaceConfigured)
        m_log.add(webSpaceUnsetText(), LogInformation);

    // Splitter positions and the saved size must both be in place before the first layout, which
    // then runs once against the restored size.
    m_splitters = readSplitterPositions(m_store, m_context);
    RestoreWindowSize(m_store, m_context, kWindowName, *this, kMinimumWidth, kMinimumHeight);
    layoutPanes();
    m_localPages->SHOW_Start_Page();
    // Seeded before any minimising, so the first state change is compared with the starting state.
    m_lastWindowState = windowState();
    if (m_options->isOn(Option::AutoMinimise)) {
        setWindowState(windowState() | Qt::WindowMinimized);
        // The window goes to the tray at start only when a tray exists and CloseToTray is on;
        // otherwise it just stays minimised.
        if (m_tray && m_options->isOn(Option::CloseToTray))
            m_tray->SendToTray(false);
    }
    // Also when starting minimised or maximised: the window comes back there, not out of sight.
    RestoreNormalPosition(m_store, m_context, kWindowName, *this);

    // Selects the first top-level node and shows it collapsed.
    if (!m_tree.isEmpty()) {
        NewsNode *first = m_tree.root(0);
        m_tree.setSelected(first);
        m_tree.setExpanded(first, false);
    }
    setStatus(QStringLiteral("ver"), m_context.versionText + u' ', QStringLiteral("tray_icon"));

    // Both start only after the tree is filled, so neither works against an empty tree.
    m_scheduler->start();
    m_monitor->start();
    // What another process (brindle-cli) writes into the store shows in the tree.
    auto *storeWatch = new QTimer(this);
    connect(storeWatch, &QTimer::timeout, this, [this] { m_controller->syncWithStore(); });
    // The tree is synced with the store every 2000 ms.
    storeWatch->start(2000);
    show();
    // Pending window events run first; the resize handling starts after them.
    QTimer::singleShot(0, this, [this] {
        m_windowLoaded = true;
        m_extras->QUEUE_Version_Check();
    });
}

PaneLayoutInput MainWindow::paneLayoutInput() const
{
    // The client height counts the status bar when it is visible: a 600-pixel central widget with
    // a 22-pixel bar gives 622.
    const int barHeight = statusBar()->isVisible() ? statusBar()->height() : 0;
    PaneLayoutInput input;
    input.client = QSize(m_central->width(), m_central->height() + barHeight);
    input.outerHeight = frameGeometry().height();
    input.statusBarHeight = barHeight;
    input.logShown = m_shownPanes.log;
    input.downloadProgressShown = m_shownPanes.downloadProgress;
    input.webProgressShown = m_shownPanes.webProgress;
    input.splitters = m_splitters;
    return input;
}

void MainWindow::layoutPanes()
{
    const PaneLayoutInput input = paneLayoutInput();
    // During a horizontal drag m_draggedHorizontalTop (in twips) overrides the stored position; -1
    // means no drag in progress.
    placePanes(input, m_draggedHorizontalTop >= 0
                          ? LayoutPanesWithHorizontalTop(input, m_draggedHorizontalTop)
                          : LayoutPanes(input));
}

void MainWindow::placePanes(const PaneLayoutInput &input, const PaneLayout &panes)
{
    m_panes = panes;
    QRect tree = panes.tree;
    // The filter bar takes its preferred height but never more than the tree has: with a 300-pixel
    // tree and a 26-pixel hint the bar gets 26 and the tree keeps 274 below it.
    if (m_filterBar && !m_filterBar->isHidden()) {
        // The filter line takes the top of the tree's place.
        const int height = std::min(m_filterBar->sizeHint().height(), tree.height());
        m_filterBar->setGeometry(tree.left(), tree.top(), tree.width(), height);
        tree.setTop(tree.top() + height);
    }
    m_treeView->setGeometry(tree);
    m_framing->place(panes, input.logShown);
    m_titlePanel->setGeometry(panes.titlePicture);
    m_pageView->setGeometry(panes.browser);
    m_logView->setGeometry(panes.logList);
    m_logView->setVisible(input.logShown);
    m_verticalBar->setGeometry(panes.verticalBar);
    m_horizontalBar->setGeometry(panes.horizontalBar);
    m_horizontalBar->setVisible(panes.horizontalBarVisible);
    m_downloadProgress->setGeometry(panes.downloadProgress);
    m_downloadProgress->setVisible(input.downloadProgressShown);
    m_webProgress->setGeometry(panes.webProgress);
    m_webProgress->setVisible(input.webProgressShown);
}

void MainWindow::verticalSplitterDragged(const QPoint &candidate)
{
    // The pixel position is converted to twips, the unit the splitter positions are kept in; a
    // position outside the limits is ignored and the layout stays as it was.
    const int left = pixelsToTwips(candidate.x());
    if (!splitterDragLimits(paneLayoutInput().client).acceptsVerticalLeft(left))
        return;
    // The vertical position goes straight into m_splitters, while a horizontal drag is held apart
    // in m_draggedHorizontalTop until it finishes.
    m_splitters.vertical = left;
    layoutPanes();
}

void MainWindow::horizontalSplitterDragged(const QPoint &candidate)
{
    const int top = pixelsToTwips(candidate.y());
    if (!splitterDragLimits(paneLayoutInput().client).acceptsHorizontalTop(top))
        return;
    m_draggedHorizontalTop = top;
    layoutPanes();
}

void MainWindow::splitterDragFinished(Qt::Orientation orientation)
{
    if (orientation == Qt::Vertical) {
        // The vertical position is already in m_splitters from the drag, so storing it is enough.
        storeVerticalSplitterPosition(m_store, m_context, m_splitters.vertical);
        return;
    }
    // The horizontal position is worked back from where the bar was laid out, the drag override is
    // cleared, and the panes are laid out again from the stored value.
    m_splitters.horizontal =
        horizontalSplitterPosition(paneLayoutInput(), m_panes.horizontalBarTop);
    m_draggedHorizontalTop = -1;
    storeHorizontalSplitterPosition(m_store, m_context, m_splitters.horizontal);
    layoutPanes();
    // The log's height has changed, so its newest entries are brought back into view.
    m_logView->scrollToBottom();
}

void MainWindow::setStatus(const QString &panel, const QString &text, const QString &iconKey)
{
    // The key is kept even when the image list has no icon for it; an empty or unknown key gives a
    // null icon and hides the icon label.
    StatusPanel &status = m_panels[panel];
    status.text->setText(text);
    status.iconKey = iconKey;
    const QIcon icon = m_images.icon(iconKey);
    status.icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    status.icon->setVisible(!icon.isNull());
}

QString MainWindow::statusText(const QString &panel) const
{
    // Unlike setStatus, an unknown name adds nothing here and gives an empty text.
    const auto it = m_panels.constFind(panel);
    return it == m_panels.cend() ? QString() : it->text->text();
}

QString MainWindow::statusIconKey(const QString &panel) const
{
    // An unknown name gives a default panel and so an empty key.
    return m_panels.value(panel).iconKey;
}

bool MainWindow::isMinimisedOrHidden() const
{
    return isMinimized() || !isVisible();
}

void MainWindow::advance()
{
    if (m_splash)
        m_splash->advance();
}

NewsNode *MainWindow::selectedNode() const
{
    return m_tree.selected();
}

void MainWindow::nodeClicked(NewsNode *node, Qt::MouseButton button)
{
    // Ignored while a key is down on the tree, so keyboard moves and auto-repeat show no page
    // until the key is released.
    if (m_keyHeld || !node)
        return;
    const PopupOrigin origin = PopupOrigin::forNode(node);
    if (button == Qt::LeftButton) {
        const auto listed = [this](const QString &siteId) {
            return m_controller->subscriptions().siteIds().contains(siteId);
        };
        // A left click shows a page only when the subscription (for an item, its parent's key) is
        // still listed in the store; the item page uses the item's number under that subscription.
        if (origin.place == PopupOrigin::Place::SubscriptionNode) {
            if (listed(node->key()))
                m_newsPages->SHOW_Subscription_Page(node->key());
        } else if (origin.place == PopupOrigin::Place::ItemNode && node->parent()) {
            const QString siteId = node->parent()->key();
            if (listed(siteId))
                m_newsPages->SHOW_Item_Page(siteId, node->number());
        }
    } else if (button == Qt::RightButton) {
        openPopup(origin);
    }
    // Tray popups are cleared after every handled click, whichever button was used.
    if (m_tray)
        m_tray->Clear_Popups();
}

void MainWindow::setUpPopup(const PopupOrigin &origin)
{
    // The popup's enabled states depend on where it opened and on whether any subscription exists.
    m_popupState =
        setUpPopupMenu(m_popupState, origin, !m_controller->subscriptions().siteIds().isEmpty());
    applyPopupState();
}

void MainWindow::openPopup(const PopupOrigin &origin)
{
    setUpPopup(origin);
    m_popup->popup(QCursor::pos());
}

void MainWindow::applyPopupState()
{
    // Entries whose dialogs are not part of the program yet stay visibly disabled.
    const auto apply = [](QAction *action, const MenuEntry &entry, bool available) {
        if (action->isSeparator())
            return;
        action->setText(menuText(entry.caption));
        action->setEnabled(entry.enabled && available);
    };
    // Each pass relies on the index order buildMenus used; separators keep no text and are
    // skipped.
    for (int i = 0; i < PopupMenuState::EntryCount; ++i)
        apply(m_popupActions[i], m_popupState.entries[std::size_t(i)], true);
    for (int i = 0; i < PopupMenuState::SubscriptionEntryCount; ++i)
        apply(m_subscriptionActions[i], m_popupState.subscriptionMenu[std::size_t(i)], true);
    for (int i = 0; i < PopupMenuState::GroupEntryCount; ++i)
        apply(m_groupActions[i], m_popupState.groupMenu[std::size_t(i)], true);
    for (int i = 0; i < PopupMenuState::CustomContentEntryCount; ++i)
        apply(m_customContentActions[i], m_popupState.customContentMenu[std::size_t(i)], true);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Children report to the central widget while they are being built.
    if (!m_treeView || !m_logView)
        return QMainWindow::eventFilter(watched, event);
    // A minimised window is not laid out; the state change back runs the layout instead.
    if (watched == m_central && event->type() == QEvent::Resize) {
        // Once loaded, the resize handling lays the panes out.
        if (!isMinimized()) {
            if (m_windowLoaded)
                windowStateOrSizeChanged();
            else
                layoutPanes();
        }
    } else if (watched == m_treeView) {
        if (event->type() == QEvent::KeyPress) {
            m_keyHeld = true;
        } else if (event->type() == QEvent::KeyRelease &&
                   !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
            // Keyboard moves show the page of the node selected when the key comes up; a step
            // back or forward in the page view (Alt and an arrow, released one after the other)
            // leaves the page it went to.
            m_keyHeld = false;
            const auto *key = static_cast<QKeyEvent *>(event);
            // While m_historyKeyUp is set, releases show no page. It is cleared when Alt itself
            // comes up or a key comes up without Alt held: Alt down, Left down, Left up keeps it;
            // Alt up clears it.
            if (!m_historyKeyUp)
                nodeClicked(selectedNode(), Qt::LeftButton);
            else if (key->key() == Qt::Key_Alt || !key->modifiers().testFlag(Qt::AltModifier))
                m_historyKeyUp = false;
        }
    } else if (watched == m_treeView->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint point = mouse->position().toPoint();
            const QModelIndex index = m_treeView->indexAt(point);
            NewsNode *node = NewsTreeModel::nodeAt(index);
            // Opening or closing a node shows nothing: a page shown is the selected node's.
            const bool showsNothing =
                mouse->button() == Qt::LeftButton &&
                (isOnExpandArrow(*m_treeView, index, point) || node != selectedNode());
            if (index.isValid() && !showsNothing)
                nodeClicked(node, mouse->button());
            else if (!index.isValid() && mouse->button() == Qt::RightButton)
                openPopup(PopupOrigin::emptyTreeSpace());
        }
    } else if (watched == m_logView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            openPopup(PopupOrigin::logList());
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Only the user's own close (title bar, system menu) goes to the tray; the program's Exit
    // commands and the end of the session close for real.
    if (!m_programClosing && m_tray && m_options->isOn(Option::CloseToTray)) {
        event->ignore();
        m_tray->SendToTray(true);
        return;
    }
    shutDown();
    QMainWindow::closeEvent(event);
}

void MainWindow::shutDown()
{
    // Placement is saved before other windows close and the event loop is told to quit.
    SaveWindowPosition(m_store, m_context, kWindowName, *this);
    SaveWindowSize(m_store, m_context, kWindowName, *this);
    if (m_tray)
        m_tray->RemoveTrayIcon();
    if (m_splash)
        m_splash->close();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Every other visible top-level window, dialogs and the splash included, is closed before
    // quitting.
    for (QWidget *window : windows) {
        if (window != this && window->isVisible())
            window->close();
    }
    // A download in flight is abandoned; every setting was written when it changed.
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        windowStateOrSizeChanged();
}

void MainWindow::windowStateOrSizeChanged()
{
    if (!m_windowLoaded)
        return;
    const Qt::WindowStates state = windowState();
    const bool minimised = state.testFlag(Qt::WindowMinimized);
    // Minimising sends the window to the tray only when the tray is not itself restoring it, a
    // tray exists and CloseToTray is on.
    if (minimised && !m_restoring && m_tray && m_options->isOn(Option::CloseToTray))
        m_tray->SendToTray(true);
    // Coming back from minimised clears the tray's popups.
    if (!minimised && m_lastWindowState.testFlag(Qt::WindowMinimized) && m_tray)
        m_tray->Clear_Popups();
    // m_restoring lasts for one state change only.
    m_restoring = false;
    if (!minimised)
        layoutPanes();
    m_lastWindowState = state;
}

void MainWindow::markReadStatus(bool read)
{
    m_controller->MARK_Read_Status(read);
}

void MainWindow::addSubscription()
{
    // Only one add dialog at a time; a second request while it is open does nothing.
    if (m_addSiteDialog)
        return;
    m_addSiteDialog = new AddSiteDialog(m_store, m_context, *m_controller, m_log, m_images,
                                        m_addSiteMessages, this);
    m_addSiteDialog->setAttribute(Qt::WA_DeleteOnClose);
    // The main window takes no input while the dialog is open.
    m_addSiteDialog->setWindowModality(Qt::ApplicationModal);
    // Whether the dialog added anything or not, Update All is refreshed when it finishes.
    connect(m_addSiteDialog, &QDialog::finished, this, &MainWindow::refreshUpdateAll);
    m_addSiteDialog->show();
}

void MainWindow::deleteSubscription()
{
    const DeleteResult result = DELETE_Subscription(*m_controller, *m_asker);
    // Only a real deletion shows the About page and re-checks Update All; a refusal or failure
    // leaves the view as it was.
    if (result.outcome != DeleteOutcome::Deleted)
        return;
    m_localPages->SHOW_Local_Page(0);
    refreshUpdateAll();
}

void MainWindow::refreshUpdateAll()
{
    m_popupState.entries[PopupMenuState::UpdateAll].enabled =
        !m_controller->subscriptions().siteIds().isEmpty();
    applyPopupState();
}

void MainWindow::deleteGroup()
{
    DELETE_Group(*m_controller, *m_asker);
}

void MainWindow::updateSubscription(const QString &siteId)
{
    // The subscription is queued first, then the queue timer is switched on to work it.
    m_scheduler->QueueSubscriptionUpdate(siteId);
    m_scheduler->switchQueueTimerOn();
}

void MainWindow::updateAll()
{
    m_scheduler->UpdateAllSubscriptions();
}

void MainWindow::clearLog()
{
    m_log.clear();
}

void MainWindow::showLocalPage(int pageNumber)
{
    // Only the Help page takes keyboard focus once shown.
    if (pageNumber == 2)
        m_localPages->SHOW_Local_Page(pageNumber, [this] { m_pageView->setFocus(); });
    else
        m_localPages->SHOW_Local_Page(pageNumber);
}

void MainWindow::openMakersSite()
{
    m_shell->ShellOpen(makerSiteAddress(m_context));
}

void MainWindow::exitProgram()
{
    // Set before close() so closeEvent shuts down instead of sending the window to the tray.
    m_programClosing = true;
    close();
}

} // namespace brindle
