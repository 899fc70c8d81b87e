#pragma once

#include "core/activity_log.h"
#include "core/desktop_hooks.h"
#include "feed/news_tree.h"
#include "feed/popup_menu_state.h"
#include "ui/add_site_dialog.h"
#include "ui/edit_site_dialog.h"
#include "ui/group_dialog.h"
#include "ui/image_list.h"
#include "ui/options_saver.h"
#include "ui/reading_keys.h"
#include "ui/window_layout.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QTreeView;

namespace brindle {

class ActivityLogModel;
class AlertCenter;
class ConnectionMonitor;
class FramingPanels;
class LocalPages;
class NewsPages;
class NewsTreeController;
class NewsTreeModel;
class NewsTreeViewBinder;
class OpmlCommands;
class Options;
class OptionsDialog;
class PageViewWidget;
class ProgramExtras;
class QuestionAsker;
class SettingsStore;
class SplashWindow;
class SplitterBar;
class StoreProblems;
class TitlePanelWidget;
class TrayHost;
class TreeFilterBar;
class TrayIcon;
class UpdateScheduler;
class bkDLControl;
struct AppContext;

namespace platform {
class ConnectionQuery;
}

// The program's main window: the news tree on the left, the title panel and the page view on the
// right, the activity log below, the status bar, the menu bar menu and the popup menu of the tree
// and the log. It also owns the download control, the update scheduler and the connection
// monitor.
class MainWindow : public QMainWindow,
                   private MainWindowState,
                   private SplashProgress,
                   private OptionsSaveTarget
{
    Q_OBJECT
public:
    // The store, the context and the connection query must outlive the window.
    MainWindow(SettingsStore &store, AppContext &context, platform::ConnectionQuery &connection,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence: splash, tree, first log line, size and position, start page, first
    // node selected, timers on. Shows the window.
    void startUp();
    bool isLoaded() const { return m_windowLoaded; }

    // Replaces the message boxes of the delete commands (tests answer them). Not owned.
    void setQuestionAsker(QuestionAsker *asker);
    // Replaces the window's own tray icon (tests); without one the window minimises and closes
    // as usual. Not owned.
    void setTrayHost(TrayHost *tray) { m_tray = tray; }
    // The window's own popup alerts and tray icon.
    AlertCenter &alerts() const { return *m_alerts; }
    TrayIcon &trayIcon() const { return *m_trayIcon; }
    // Set while the window comes back from the tray, so the resize that follows does not send it
    // straight back.
    void setRestoringFromTray() { m_restoring = true; }
    // Where the add dialog's message boxes go (tests answer them). Not owned.
    void setAddSiteMessages(AddSiteMessages *messages) { m_addSiteMessages = messages; }
    // The add dialog while it is open.
    AddSiteDialog *addSiteDialog() const { return m_addSiteDialog; }
    // "Settings": closes the other dialogs and opens the options dialog.
    void openOptions();
    // The options dialog while it is open.
    OptionsDialog *optionsDialog() const;

    // Brings the window forward and opens the add dialog with the address filled in and checked
    // (a feed handed to the program from outside).
    void subscribeTo(const QString &address);
    // Brings the window forward, from the tray too, with the dialog it has open (a second start
    // of the program).
    void bringToFront();
    // The OPML import and export of the menu bar.
    OpmlCommands *opmlCommands() const { return m_opml; }
    // The subscription properties and group dialogs while they are open.
    EditSiteDialog *editSiteDialog() const { return m_editSiteDialog; }
    GroupDialog *groupDialog() const { return m_groupDialog; }

    // The popup as set up for a place, without opening it.
    void setUpPopup(const PopupOrigin &origin);
    QMenu *popupMenu() const { return m_popup; }
    // The menu the tray icon opens: "Open <program>", "Settings", "Update ALL Subscriptions",
    // "Exit".
    QMenu *trayMenu() const { return m_trayMenu; }
    // The popup's action at an index, and the actions of its three sub-menus.
    QAction *popupAction(int index) const { return m_popupActions.at(index); }
    QAction *subscriptionMenuAction(int index) const { return m_subscriptionActions.at(index); }
    QAction *groupMenuAction(int index) const { return m_groupActions.at(index); }
    QAction *customContentMenuAction(int index) const { return m_customContentActions.at(index); }

    // The node-click handling: what a click with that button on the node does.
    void nodeClicked(NewsNode *node, Qt::MouseButton button);

    NewsTree &tree() { return m_tree; }
    NewsTreeController &controller() const { return *m_controller; }
    ActivityLog &activityLog() { return m_log; }
    UpdateScheduler &scheduler() const { return *m_scheduler; }
    bkDLControl &downloadControl() const { return *m_control; }
    QTreeView *treeView() const { return m_treeView; }
    NewsTreeModel *treeModel() const { return m_treeModel; }
    // The one-line filter above the tree (Ctrl+F); hidden while no filter is open.
    TreeFilterBar *filterBar() const { return m_filterBar; }
    QListView *logView() const { return m_logView; }
    PageViewWidget *pageView() const { return m_pageView; }
    TitlePanelWidget *titlePanel() const { return m_titlePanel; }
    SplashWindow *splash() const { return m_splash.get(); }
    SplitterBar *verticalSplitter() const { return m_verticalBar; }
    SplitterBar *horizontalSplitter() const { return m_horizontalBar; }
    // A status bar panel ("ver", "net", "user", "web"): its text and icon key.
    QString statusText(const QString &panel) const;
    QString statusIconKey(const QString &panel) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct StatusPanel
    {
        QLabel *icon = nullptr;
        QLabel *text = nullptr;
        QString iconKey;
    };

    bool isMinimisedOrHidden() const override;
    void advance() override;
    void showSettingsMode(bool multiUser) override;
    void restorePlacement() override;
    void showRebuildSplash(int groupCount, int subscriptionCount) override;
    void showPanesFromOptions() override;
    void readShownPanes();

    void buildWidgets();
    void buildMenus();
    // "Show pictures from the web" as the active hive has it, in the menu and the page view.
    void showWebPicturesSetting();
    void connectPieces();
    void prepareControls();
    PaneLayoutInput paneLayoutInput() const;
    void layoutPanes();
    void placePanes(const PaneLayoutInput &input, const PaneLayout &panes);
    void verticalSplitterDragged(const QPoint &candidate);
    void horizontalSplitterDragged(const QPoint &candidate);
    void splitterDragFinished(Qt::Orientation orientation);
    void windowStateOrSizeChanged();
    void shutDown();
    void setStatus(const QString &panel, const QString &text, const QString &iconKey);
    void applyPopupState();
    void openPopup(const PopupOrigin &origin);
    NewsNode *selectedNode() const;

    // Commands.
    void markReadStatus(bool read);
    ReadingCommands readingCommands();
    // The menu bar's additions after the OPML commands, the tree filter, the dragging of
    // subscriptions, the failure marks and the page zoom.
    void addReadingComforts();
    // Ctrl+M: the selected item's or subscription's subscription, or every subscription of the
    // selected group, read.
    void markSelectionRead();
    void markAllRead();
    void openFilter();
    void filterTextChanged(const QString &text);
    void acceptFilter();
    void closeFilter();
    void moveSubscriptionToGroup(const QString &siteId, const QString &groupId);
    void showFailure(const QString &siteId);
    void showAllFailures();
    void addSubscription();
    void deleteSubscription();
    void editSubscription();
    void addGroup();
    void editGroup();
    // "Update ALL Subscriptions" in the popup: enabled while there is a subscription.
    void refreshUpdateAll();
    void deleteGroup();
    void updateSubscription(const QString &siteId);
    void updateAll();
    void clearLog();
    void showLocalPage(int pageNumber);
    void openMakersSite();
    void exitProgram();

    SettingsStore &m_store;
    AppContext &m_context;
    platform::ConnectionQuery &m_connection;
    std::unique_ptr<Options> m_options;
    ImageList m_images;
    NewsTree m_tree;
    ActivityLog m_log;
    std::unique_ptr<ShellOpener> m_shell;
    std::unique_ptr<QuestionAsker> m_boxAsker;
    QuestionAsker *m_asker = nullptr;
    std::unique_ptr<NewsTreeController> m_controller;
    std::unique_ptr<SplashWindow> m_splash;

    QWidget *m_central = nullptr;
    std::unique_ptr<FramingPanels> m_framing;
    QTreeView *m_treeView = nullptr;
    NewsTreeModel *m_treeModel = nullptr;
    NewsTreeViewBinder *m_binder = nullptr;
    QListView *m_logView = nullptr;
    ActivityLogModel *m_logModel = nullptr;
    TitlePanelWidget *m_titlePanel = nullptr;
    PageViewWidget *m_pageView = nullptr;
    QProgressBar *m_downloadProgress = nullptr;
    QProgressBar *m_webProgress = nullptr;
    SplitterBar *m_verticalBar = nullptr;
    SplitterBar *m_horizontalBar = nullptr;
    QHash<QString, StatusPanel> m_panels;

    std::unique_ptr<NewsPages> m_newsPages;
    std::unique_ptr<LocalPages> m_localPages;
    std::unique_ptr<ProgramExtras> m_extras;
    bkDLControl *m_control = nullptr;
    UpdateScheduler *m_scheduler = nullptr;
    ConnectionMonitor *m_monitor = nullptr;

    QMenu *m_mainMenu = nullptr;
    QAction *m_webPicturesAction = nullptr; // "Show pictures from the web"
    QMenu *m_popup = nullptr;
    QMenu *m_trayMenu = nullptr;
    QVector<QAction *> m_popupActions;
    QVector<QAction *> m_subscriptionActions;
    QVector<QAction *> m_groupActions;
    QVector<QAction *> m_customContentActions;
    PopupMenuState m_popupState;

    AlertCenter *m_alerts = nullptr;
    TrayIcon *m_trayIcon = nullptr;
    TrayHost *m_tray = nullptr;
    AddSiteMessages *m_addSiteMessages = nullptr;
    QPointer<AddSiteDialog> m_addSiteDialog;
    OpmlCommands *m_opml = nullptr;
    std::unique_ptr<OptionsSaver> m_optionsSaver;
    QPointer<OptionsDialog> m_optionsDialog;
    QPointer<EditSiteDialog> m_editSiteDialog;
    QPointer<GroupDialog> m_groupDialog;
    SplitterPositions m_splitters;
    PaneLayout m_panes;
    struct ShownPanes
    {
        bool log = false;
        bool downloadProgress = false;
        bool webProgress = false;
    } m_shownPanes;
    int m_draggedHorizontalTop = -1; // twips, while the horizontal bar is dragged
    bool m_keyHeld = false;
    bool m_windowLoaded = false;
    bool m_restoring = false;
    bool m_programClosing = false;
    Qt::WindowStates m_lastWindowState;
    TreeFilterBar *m_filterBar = nullptr;
    // The node selected when the filter opened, found again by its keys when it closes.
    struct NodeAddress
    {
        QString key;    // group or subscription
        int number = 0; // item, under the subscription key
    } m_selectedBeforeFilter;
    bool m_historyKeyUp = false; // a history key was used in the tree: its key up shows nothing
    std::unique_ptr<StoreProblems> m_storeProblems; // first to go: it logs into m_log
};

} // namespace brindle
