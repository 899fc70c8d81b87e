/*
 * Builds the dialog for adding a subscription, with one page for entering and checking a feed
 * address and one for picking from a list of popular links. The widgets only display an
 * AddSiteSession: user actions go to the session, and its stateChanged signal drives applyState,
 * which sets each control's text, enabled state, icon, progress and the busy cursor. The links
 * page is held as a page value from the links helper, and applyLinksPage redraws it after each
 * change. A help label shows the text for the control under the pointer. The window position is
 * restored on each show and saved when the dialog ends.
 */
#include "ui/add_site_dialog.h"

#include "core/app_context.h"
#include "feed/news_tree_controller.h"
#include "ui/desktop_shell.h"
#include "ui/image_list.h"
#include "ui/pointer_help.h"
#include "ui/title_panel_widget.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brindle {

namespace {

const QString kWindowName = QStringLiteral("frmAddSite");
const QString kGeneralHelp =
    QStringLiteral("Moving your mouse over any part of this window will display some help text "
                   "here explaining the action of the control your mouse is currently over");

// The entry selected in a drop-down list, none when nothing is.
std::optional<LinkEntry> selectedEntry(const QComboBox *box)
{
    // The index is -1 when nothing is selected, for example after applyLinksPage finds no match
    // for the previous selection.
    if (box->currentIndex() < 0)
        return std::nullopt;
    // The item data holds the entry's number, which applyLinksPage stores with each item.
    return LinkEntry{box->currentText(), box->currentData().toInt()};
}

// The session's message boxes as modal boxes over the dialog.
class BoxMessages : public AddSiteMessages
{
public:
    explicit BoxMessages(QWidget *parent) : m_parent(parent) {}

    void showMessage(Icon icon, const QString &title, const QString &text) override
    {
        // Warning and Error have their own box icons; any other icon is shown as Information.
        const QMessageBox::Icon boxIcon = icon == Icon::Warning ? QMessageBox::Warning
                                          : icon == Icon::Error ? QMessageBox::Critical
                                                                : QMessageBox::Information;
        QString shown = text;
        // Windows line endings become plain line feeds, and the text is shown as plain text so
        // that any markup-like characters appear as written. exec blocks until the box is closed.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(boxIcon, title, shown, QMessageBox::Ok, m_parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

private:
    QWidget *m_parent;
};

// Makes a plain-text bold label for the channel details, so the texts shown there are never read
// as markup.
QLabel *boldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// When no messages object is given, the session reports through m_boxMessages, which shows modal
// boxes over this dialog.
AddSiteDialog::AddSiteDialog(SettingsStore &store, AppContext &context, NewsTreeController &news,
                             ActivityLog &log, const ImageList &images, AddSiteMessages *messages,
                             QWidget *parent)
    : QDialog(parent), m_store(store), m_context(context), m_images(images),
      m_boxMessages(std::make_unique<BoxMessages>(this)),
      m_session(
          std::make_unique<AddSiteSession>(news, log, messages ? messages : m_boxMessages.get())),
      m_links(news.subscriptions(), log), m_pointerHelp(new PointerHelp(this))
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("Add New Subscription..."));
    SetTopmost(*this, true);
    if (parent)
        setWindowIcon(parent->windowIcon());
    setHelpFor(this, QString());

    m_tabs = new QTabWidget(this);
    auto *subscriptionPage = new QWidget;
    auto *linksPage = new QWidget;
    m_tabs->addTab(subscriptionPage, QStringLiteral("Subscription"));
    m_tabs->addTab(linksPage, QStringLiteral("Popular Links"));
    for (QWidget *page : {subscriptionPage, linksPage}) {
        QPalette palette = page->palette();
        // Each page is painted in the configured panel colour. setAutoFillBackground is needed for
        // a plain widget to paint its palette's Window colour.
        palette.setColor(QPalette::Window, colourFromValue(m_context.panelColour));
        page->setPalette(palette);
        page->setAutoFillBackground(true);
        setHelpFor(page, QString());
    }
    buildSubscriptionPage(subscriptionPage);
    buildLinksPage(linksPage);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    setMinimumWidth(520);

    connect(m_tabs, &QTabWidget::currentChanged, this, &AddSiteDialog::tabChanged);
    connect(m_session.get(), &AddSiteSession::stateChanged, this, &AddSiteDialog::applyState);
    connect(m_session.get(), &AddSiteSession::linksListDownloaded, this,
            [this](const QString &file) {
                // The links page is rebuilt only when CHECK_RSS_List_Version accepts the
                // downloaded file.
                if (m_links.CHECK_RSS_List_Version(file))
                    setUpLinks();
            });

    // The groups are filled before the first applyState, so that it can find the state's group id
    // in the combo box and select it.
    fillGroups();
    setUpLinks();
    applyState(m_session->state());
    m_tabs->setCurrentIndex(0);
}

AddSiteDialog::~AddSiteDialog()
{
    // m_busyCursor records whether this dialog pushed the application-wide wait cursor. Without
    // this step, a dialog destroyed while busy would leave that cursor on.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

void AddSiteDialog::buildSubscriptionPage(QWidget *page)
{
    auto *addressFrame = new QGroupBox(QStringLiteral("News Feed Address (Full URL of RSS File)"));
    setHelpFor(addressFrame, QString());
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("txtRSS"));
    // The filter makes the address select all its text on focus or double-click (see eventFilter).
    m_address->installEventFilter(this);
    // The help for the address and its Check button is computed from the current text each time it
    // is asked for, so it follows what has been typed.
    const auto addressHelp = [this] { return AddSiteSession::addressHelpText(m_address->text()); };
    m_pointerHelp->add(m_address, addressHelp);
    m_check = button(QStringLiteral("cmdCheck"), QStringLiteral("Check"), QString());
    m_pointerHelp->add(m_check, addressHelp);
    auto *addressRow = new QHBoxLayout(addressFrame);
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_check);

    auto *detailsFrame = new QGroupBox(QStringLiteral("News Feed Details"));
    setHelpFor(detailsFrame, QString());
    auto *details = new QGridLayout(detailsFrame);
    const QString captions[3] = {QStringLiteral("Title:"), QStringLiteral("Link:"),
                                 QStringLiteral("Description:")};
    const QString helps[3] = {
        QStringLiteral("This is the TITLE as supplied by the author of the RSS newsfeed."),
        QStringLiteral("This is the LINK as supplied by the author of the RSS newsfeed. This will "
                       "usually be a link to the main website."),
        QStringLiteral("This is the DESCRIPTION as supplied by the author of the RSS newsfeed. "
                       "Usually this will be a brief description oif the content in the RSS "
                       "newsfeed.")};
    for (int i = 0; i < 3; ++i) {
        auto *caption = new QLabel(captions[i]);
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // m_channel[0], [1] and [2] hold the title, link and description, in the order applyState
        // fills them.
        m_channel[i] = boldLabel(detailsFrame);
        m_channel[i]->setObjectName(QStringLiteral("lblRSSinfo%1").arg(i));
        setHelpFor(caption, helps[i]);
        setHelpFor(m_channel[i], helps[i]);
        details->addWidget(caption, i, 0);
        details->addWidget(m_channel[i], i, 1, 1, 3);
    }
    m_channel[2]->setWordWrap(true);
    m_channel[2]->setMinimumHeight(3 * fontMetrics().height());
    m_channel[2]->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *iconCaption = new QLabel(QStringLiteral("Icon:"));
    iconCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setHelpFor(iconCaption, QString());
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("imgICO"));
    // The fixed size matches the 16 by 16 pixmap that applyState sets.
    m_icon->setFixedSize(16, 16);
    setHelpFor(m_icon,
               QStringLiteral("This icon will be used for this subscription. It may have been "
                              "retrived from the news site or you could browse for another icon "
                              "to be used instead."));
    m_browse =
        button(QStringLiteral("cmdIco"), QStringLiteral("Browse"),
               QStringLiteral("Click here to browse for an Icon that will be used for this "
                              "subscription. If an icon was retrived from the news site it will "
                              "be replaced by the icon defined here."));
    m_reset =
        button(QStringLiteral("cmdReset"), QStringLiteral("Reset"),
               QStringLiteral("Clears the current icon and reset's it to the system default"));
    auto *iconRow = new QHBoxLayout;
    iconRow->addWidget(m_icon);
    iconRow->addWidget(m_browse);
    iconRow->addWidget(m_reset);
    iconRow->addStretch(1);
    details->addWidget(iconCaption, 3, 0);
    details->addLayout(iconRow, 3, 1);

    auto *groupCaption = new QLabel(QStringLiteral("Group:"));
    groupCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setHelpFor(groupCaption, QString());
    m_group = new QComboBox;
    m_group->setObjectName(QStringLiteral("imgCmb"));
    setHelpFor(m_group, QString());
    details->addWidget(groupCaption, 4, 0);
    details->addWidget(m_group, 4, 1, 1, 3);
    details->setColumnStretch(1, 1);

    auto *helpFrame =
        new QGroupBox(QStringLiteral("Help (Move mouse over options for interactive help)"));
    setHelpFor(helpFrame, QString());
    m_help = new QLabel;
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setTextFormat(Qt::PlainText);
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setMinimumHeight(4 * fontMetrics().height());
    setHelpFor(m_help, kGeneralHelp);
    // PointerHelp writes the help for the control under the pointer into this label.
    m_pointerHelp->setLabel(m_help);
    auto *helpLayout = new QVBoxLayout(helpFrame);
    helpLayout->addWidget(m_help);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("pbarSite"));
    m_progress->setTextVisible(false);
    m_stop =
        button(QStringLiteral("cmdStopDownload"), QStringLiteral("Stop Download"),
               QStringLiteral("Cancels any current download activity. This is useful if your "
                              "connection is slow and the process seems to be taking a long time. "
                              "Please wait a while though as some sites performance does change "
                              "depending on how active the site is."));
    m_cancel = button(QStringLiteral("cmdCancel"), QStringLiteral("Cancel"),
                      QStringLiteral("Close this window and do not add any subscription details"));
    m_addSite =
        button(QStringLiteral("cmdAddSite"), QStringLiteral("Add Site"),
               QStringLiteral("Subscribe to the site as detailed above. Default site settings "
                              "will be applied. To edit these settings use the 'Subscription "
                              "Properties' option available from the popup menu"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addWidget(m_stop);
    buttons->addStretch(0);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_addSite);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(addressFrame);
    layout->addWidget(detailsFrame);
    layout->addWidget(helpFrame, 1);
    layout->addLayout(buttons);

    // textEdited fires only for user edits, not for setText. The address that applyState writes
    // back into the field therefore does not echo into setAddress.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_session->setAddress(text);
        setHelp(AddSiteSession::addressHelpText(text));
    });
    connect(m_check, &QPushButton::clicked, this, &AddSiteDialog::checkAddress);
    // Enter runs the check only while Check is enabled, which follows the session's checkEnabled.
    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        if (m_check->isEnabled())
            checkAddress();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_session->stopDownload(); });
    connect(m_browse, &QPushButton::clicked, this, &AddSiteDialog::browseForIcon);
    connect(m_reset, &QPushButton::clicked, this, [this] { m_session->resetIcon(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addSite, &QPushButton::clicked, this, &AddSiteDialog::addSite);
    connect(m_group, &QComboBox::activated, this,
            [this](int index) { m_session->setGroupId(m_group->itemData(index).toString()); });
}

void AddSiteDialog::buildLinksPage(QWidget *page)
{
    m_linksFrame = new QGroupBox;
    m_linksFrame->setObjectName(QStringLiteral("frame2"));
    setHelpFor(m_linksFrame, kGeneralHelp);
    m_topics = new QComboBox;
    m_topics->setObjectName(QStringLiteral("cmbGroup"));
    m_feeds = new QComboBox;
    m_feeds->setObjectName(QStringLiteral("cmbLinks"));
    m_filter = new QCheckBox(QStringLiteral("Filter sites which are already subscribed to"));
    m_filter->setObjectName(QStringLiteral("chkFilter"));
    m_filter->setChecked(true);
    m_checkLink = button(QStringLiteral("cmdCheckLink"), QStringLiteral("Check"),
                         QStringLiteral("Checks the newsfeed is still active. If found you "
                                        "will be able to subscribe to the list"));
    m_updateList =
        button(QStringLiteral("cmdUpdate"), QStringLiteral("Update Link List"),
               QStringLiteral("Click here to check the Brindle website for a newer list of RSS "
                              "Links. If a newer list exists your current one will be updated"));

    auto *grid = new QGridLayout(m_linksFrame);
    grid->addWidget(new QLabel(QStringLiteral("Group")), 0, 0);
    grid->addWidget(m_topics, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Links")), 1, 0);
    grid->addWidget(m_feeds, 1, 1);
    grid->addWidget(m_filter, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_updateList);
    buttons->addStretch(1);
    buttons->addWidget(m_checkLink);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_linksFrame, 1);

    // Choosing a topic and toggling the filter both refill the feeds for the selected topic.
    // topicPicked does nothing while no topic is selected.
    connect(m_topics, &QComboBox::activated, this, [this] { topicPicked(); });
    connect(m_filter, &QCheckBox::clicked, this, [this] { topicPicked(); });
    connect(m_feeds, &QComboBox::activated, this, [this] {
        // selectFeed updates the page value in place, and the combo boxes are then refilled from
        // it.
        PopularLinks::selectFeed(m_linksPage);
        applyLinksPage();
    });
    connect(m_checkLink, &QPushButton::clicked, this, &AddSiteDialog::checkLink);
    connect(m_updateList, &QPushButton::clicked, this, &AddSiteDialog::updateLinkList);
}

void AddSiteDialog::fillGroups()
{
    m_group->clear();
    for (const GroupChoice &choice : m_session->groupChoices())
        m_group->addItem(m_images.icon(choice.imageKey), choice.name, choice.groupId);
}

void AddSiteDialog::applyState(const AddSiteState &state)
{
    // A check has just ended when this dialog has the busy cursor up and the new state is not
    // busy. This is worked out before m_busyCursor changes below.
    const bool checkEnded = m_busyCursor && !state.busy;
    // Qt stacks override cursors, so the cursor is set or restored only when busy changes. This
    // keeps exactly one cursor pushed while busy.
    if (state.busy != m_busyCursor) {
        if (state.busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        m_busyCursor = state.busy;
    }
    // The text is written only when it differs, so the cursor position and selection survive while
    // the user types.
    if (m_address->text() != state.address)
        m_address->setText(state.address);
    m_address->setEnabled(!state.busy);
    m_stop->setVisible(state.busy);
    m_progress->setVisible(state.busy);
    // A maximum of at least 1 keeps the bar out of Qt's busy-indicator mode, which a range of 0 to
    // 0 turns on.
    m_progress->setMaximum(std::max(state.progressMaximum, 1));
    m_progress->setValue(state.progressValue);

    m_check->setEnabled(state.checkEnabled);
    m_cancel->setEnabled(state.cancelEnabled);
    m_browse->setEnabled(state.browseEnabled);
    m_reset->setEnabled(state.resetEnabled);
    m_group->setEnabled(state.groupEnabled);
    m_addSite->setEnabled(state.addSiteEnabled);

    m_channel[0]->setText(state.channelTitle);
    m_channel[1]->setText(state.channelLink);
    m_channel[2]->setText(state.channelDescription);

    // With no icon file, the default "site" image is shown and recorded in m_shownIcon under that
    // key.
    m_shownIcon = state.iconFile.isEmpty() ? QStringLiteral("site") : state.iconFile;
    const QIcon icon =
        state.iconFile.isEmpty() ? m_images.icon(QStringLiteral("site")) : QIcon(state.iconFile);
    m_icon->setPixmap(icon.pixmap(16, 16));

    // findData gives -1 for an unknown group id; the current selection is then left as it is.
    const int group = m_group->findData(state.groupId);
    if (group >= 0 && group != m_group->currentIndex())
        m_group->setCurrentIndex(group);

    // After a check Enter goes on: to "Add Site" when a feed was read, else to another address.
    if (checkEnded)
        (state.addSiteEnabled ? static_cast<QWidget *>(m_addSite) : m_address)->setFocus();
}

void AddSiteDialog::checkAddress()
{
    m_session->setAddress(m_address->text());
    m_session->check();
}

void AddSiteDialog::addSite()
{
    // Hides the dialog and repaints the parent before the session adds the site, so the parent is
    // drawn without the dialog over it. The id that addSite returns is kept in m_addedSiteId.
    hide();
    if (parentWidget())
        parentWidget()->repaint();
    m_addedSiteId = m_session->addSite();
    accept();
}

void AddSiteDialog::browseForIcon()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Subscription Icon..."), m_session->iconBrowseFolder(),
        QStringLiteral("Icon Files (*.ico)"));
    // A cancelled file dialog returns an empty name and changes nothing.
    if (!file.isEmpty())
        m_session->Read_ICO_Details(file);
}

void AddSiteDialog::setUpLinks()
{
    m_linksPage = m_links.SETUP_Links();
    applyLinksPage();
}

void AddSiteDialog::applyLinksPage()
{
    const auto fill = [](QComboBox *box, const QVector<LinkEntry> &entries, bool enabled) {
        // Each box keeps its previous selection by item data. Signals are blocked so that clearing
        // and refilling fire no change signals. If the old number is no longer in the list,
        // findData gives -1 and the box shows no selection.
        const QVariant selected = box->currentData();
        QSignalBlocker blocker(box);
        box->clear();
        for (const LinkEntry &entry : entries)
            box->addItem(entry.text, entry.number);
        // A sorted drop-down list starts without a selection.
        box->setCurrentIndex(selected.isValid() ? box->findData(selected) : -1);
        box->setEnabled(enabled);
    };
    m_linksFrame->setTitle(m_linksPage.caption);
    fill(m_topics, m_linksPage.topics, m_linksPage.topicsEnabled);
    fill(m_feeds, m_linksPage.feeds, m_linksPage.feedsEnabled);
    m_filter->setEnabled(m_linksPage.filterEnabled);
    m_checkLink->setEnabled(m_linksPage.checkEnabled);
}

void AddSiteDialog::topicPicked()
{
    const std::optional<LinkEntry> topic = selectedEntry(m_topics);
    if (!topic)
        return;
    // The feed selection is dropped first, so the refill in applyLinksPage cannot carry over a
    // feed from the previous topic that happens to share its number.
    m_feeds->setCurrentIndex(-1);
    m_links.selectTopic(m_linksPage, *topic,
                        m_filter->isChecked() ? SubscribedFeeds::Hide : SubscribedFeeds::Show);
    applyLinksPage();
}

void AddSiteDialog::checkLink()
{
    const std::optional<LinkEntry> topic = selectedEntry(m_topics);
    if (!topic)
        return;
    // A feed may be absent; checkLink decides whether the topic and feed give a choice, and
    // nothing happens without one.
    const std::optional<LinkChoice> choice = m_links.checkLink(*topic, selectedEntry(m_feeds));
    if (!choice)
        return;
    // The chosen link's group, address and title go to the session, and the previous site details
    // are cleared. The check then starts on the subscription page. The links page is rebuilt now,
    // and again the next time its tab is opened.
    m_session->setGroupId(choice->groupId);
    m_session->setAddress(choice->address);
    m_session->setUserTitle(choice->userTitle);
    m_session->Clear_Site_Display();
    m_tabs->setCurrentIndex(0);
    m_linksPageStale = true;
    setUpLinks();
    m_session->check();
}

void AddSiteDialog::updateLinkList()
{
    const LinkListDownload download = m_links.requestListUpdate();
    // An empty address means there is no list to download.
    if (!download.address.isEmpty())
        m_session->queueLinksListDownload(download.address, download.localPath);
}

void AddSiteDialog::tabChanged(int index)
{
    // Only the links tab (index 1) is rebuilt, and only once after checkLink has marked it stale.
    if (index == 1 && m_linksPageStale) {
        m_linksPageStale = false;
        setUpLinks();
    }
}

QPushButton *AddSiteDialog::button(const QString &name, const QString &caption, const QString &help)
{
    auto *made = new QPushButton(caption);
    made->setObjectName(name);
    // No button becomes the dialog's default: Enter belongs to the control that has the focus.
    made->setAutoDefault(false);
    // Each button gets the filter, so that Enter presses it (see eventFilter).
    made->installEventFilter(this);
    setHelpFor(made, help);
    return made;
}

void AddSiteDialog::setHelp(const QString &text)
{
    m_pointerHelp->Help(text);
}

void AddSiteDialog::setHelpFor(QWidget *widget, const QString &text)
{
    m_pointerHelp->add(widget, text);
}

bool AddSiteDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter presses the button it is pressed on, and no other: the buttons are no default
    // buttons, which would take Enter from every other control.
    if (event->type() == QEvent::KeyPress) {
        // The cast is valid because the event type is KeyPress.
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *pressed = qobject_cast<QPushButton *>(watched);
        if (pressed && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            pressed->click();
            return true;
        }
    }
    // Selecting on focus is queued to the event loop, so it runs after the handling that follows
    // this event, such as a mouse press that places the cursor.
    if (watched == m_address) {
        // Getting the focus or a double click selects the whole address.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_address, &QLineEdit::selectAll);
        else if (event->type() == QEvent::MouseButtonDblClick) {
            m_address->selectAll();
            // Returning true stops the line edit's own double-click handling, which would select
            // only a word.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AddSiteDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The position saved in done() is restored on every show, under the window name. The address
    // then takes the focus so typing can start at once.
    RestoreWindowPosition(m_store, m_context, kWindowName, *this);
    m_address->setFocus(Qt::ActiveWindowFocusReason);
}

void AddSiteDialog::done(int result)
{
    // accept and reject both pass through done, so any running download is stopped however the
    // dialog ends.
    if (m_session->state().busy)
        m_session->stopDownload();
    SaveWindowPosition(m_store, m_context, kWindowName, *this);
    QDialog::done(result);
}

} // namespace brindle
