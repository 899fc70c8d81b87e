/*
 * Edits the program's options in a fixed tool window: one check box per option, spread over six
 * tabs, plus an update-interval edit paired with a reversed scroll bar and a downloads-at-once
 * spin box. The "Multi User" box picks the settings hive that every other control is read from,
 * and toggling it reloads them all. Cfg_List flattens the controls into one string; a snapshot
 * taken at the end of construction is compared with it to enable Apply and to decide whether
 * Cancel asks to save. Help text is looked up per widget from the event filter as the pointer
 * moves. Apply, Cancel, Escape and the window frame all close through done, which stores the
 * window position.
 */
#include "ui/options_dialog.h"

#include "core/app_context.h"
#include "core/text_helpers.h"
#include "feed/delete_commands.h"
#include "platform/autostart.h"
#include "platform/user_name.h"
#include "ui/gradient_fill.h"
#include "ui/message_box_asker.h"
#include "ui/title_panel_widget.h"
#include "ui/window_placement.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brindle {

namespace {

// Both the dialog's object name and the key its position is saved and restored under.
const QString kWindowName = QStringLiteral("frmOptions");
// Upper bound of the update interval in minutes, and the top of the scroll bar's range.
constexpr int kMaxMinutes = 1440;

// Shared by the interval edit and its label, so either one shows it.
const QString kIntervalHelp = QStringLiteral(
    "The default setting used to auto update a site if no individual time period is defined. If "
    "set to '0' the option is 'disabled'. The time can be anything between 1 minute and 24 hours "
    "(1440 minutes)");
// Shared by the whole row, the spin box and its label.
const QString kDownloadsAtOnceHelp = QStringLiteral(
    "How many downloads may run at the same time (1 to 8). At most two of them come from the same "
    "web site; downloaded news is still added one subscription at a time.");
// Shown while the pointer is over the help frame or its label.
const QString kGeneralHelp =
    QStringLiteral("Moving your mouse over any part of this window will display some help text "
                   "here explaining the action of the control your mouse is currently over");

// The title shown in the header for each tab.
const QString kTabTitles[] = {QStringLiteral("General Options"),
                              QStringLiteral("Start Up Options"),
                              QStringLiteral("Display Options"),
                              QStringLiteral("News List Control"),
                              QStringLiteral("Default Subscription Options"),
                              QStringLiteral("Group Control")};

// Example: for the current-user hive the result is "  <programName> Options - (User:  <user
// name>)". Any other hive gives the "(Single User)" form.
QString caption(const AppContext &context, Hive hive)
{
    if (hive == Hive::CurrentUser) {
        return QStringLiteral("  ") + context.programName + QStringLiteral(" Options - (User:  ") +
               platform::userName() + u')';
    }
    return QStringLiteral("  ") + context.programName + QStringLiteral(" Options - (Single User)");
}

} // namespace

// Texts are indexed by option number, the same index used for m_boxes. An index outside
// 0..optionCount-1 gives an empty string.
QString OptionsDialog::checkBoxHelp(int index)
{
    static const QString texts[optionCount] = {
        QStringLiteral("Brindle automatically runs when your desktop session starts, that is when "
                       "you log on to your user account."),
        QStringLiteral("Hides Brindle when starting, either in the system tray or task bar "
                       "depending on the setting for 'Close/Minimise to system tray'."),
        QStringLiteral("If selected, Brindle will hide in the system tray if you either minimise "
                       "the main window or click on the 'X' button to close Brindle down. Whilst "
                       "in this mode you can only exit Brindle by clicking 'Exit' on any of the "
                       "menus."),
        QStringLiteral("Makes Brindle check the sites for any new news and updates the lists if "
                       "new news is available."),
        QStringLiteral("On a multi-user system options are stored individually for each user. "
                       "When a user log's onto their account their own individual settings will "
                       "be used."),
        QStringLiteral("Brindle keeps a total of all consecutive failed download sessions for "
                       "each individual site. Once a succussful download has taken place the "
                       "counter is reset. A popup alert appears at intervals to notify you of a "
                       "failed download but this option allows you to disable the alerts."),
        QStringLiteral("Sorts the Groups list into A-Z order. Only the Group list is sorted, to "
                       "sort the Subscription lists you can select this option for each group "
                       "individually. If this option is not enabled the Groups will remain in "
                       "the order that they were added."),
        QStringLiteral("Displays a percentage bar below the main browser window which gives a "
                       "progressive indication of any browser download activity taking place."),
        QStringLiteral("Displays a percentage bar below the main news site list which gives a "
                       "progressive indication of any list download activity taking place."),
        QStringLiteral("Displays a small list with brief details of any significant activity "
                       "within Brindle, mainly when downloading and checking news items."),
        QStringLiteral("If a site has new news items arrive it will automatically be expanded in "
                       "the sites list."),
        QStringLiteral("Brindle will popup alerts when new news arrives, with this option "
                       "selected you can make them only display when the main Brindle window is "
                       "hidden."),
        QStringLiteral("The site title background will be a different colour depending on the "
                       "message status. Colours are as follows:- [Green] - New news items are "
                       "available, [Yellow] - There are unread items in list && [Clear] - All "
                       "messages are marked as read."),
        QStringLiteral("Changes the method a site title advertises the number of messages in the "
                       "list. The default settings is for the full message status to be shown, "
                       "for example 'Daily News (1 New, 2 Unread, 40 Total)'. If this option is "
                       "enabled the site title will just be 'Daily News (1)'"),
        QStringLiteral("Enabling this option will keep 'NEW' news items marked as 'NEW' when you "
                       "next run Brindle, otherwise they are marked as unread when exiting the "
                       "program."),
        QStringLiteral("Brindle monitors your internet connection status and reacts accordingly "
                       "when internet activity is required. By selecting this option the status "
                       "is ignored and all internet activity will be attempted."),
        QStringLiteral("Default option for a subscribed site. Opens the news link in your "
                       "registered browser instead of using the Brindle internal browser."),
        QStringLiteral("Default option for a subscribed site. Automatically opens the news link "
                       "item. If you have selected the 'external browser' option it will open as "
                       "configured."),
        QStringLiteral("Displays the total number of new news items within a groups subscribed "
                       "news lists in the group title"),
        QStringLiteral("If any subscribed news lists in a group contain new news items it will "
                       "automatically be expanded"),
        QStringLiteral("If selected, the Brindle website will be checked once daily for any "
                       "Custom Content available for your current subscriptions which do not "
                       "already have any. The check will be performed during the first news list "
                       "update of the day."),
    };
    if (index < 0 || index >= optionCount)
        return QString();
    // The static text is copied before replace, so the table itself is left as it is. The "&&" in
    // the coloured-titles text is shown as a single "&".
    return QString(texts[index]).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// When asker is null, the dialog's own message box asker answers the save question.
OptionsDialog::OptionsDialog(SettingsStore &store, const AppContext &context, OptionsSaver &saver,
                             QuestionAsker *asker, QWidget *parent)
    : QDialog(parent), m_store(store), m_context(context), m_saver(saver),
      m_boxAsker(std::make_unique<MessageBoxAsker>(this)), m_asker(asker ? asker : m_boxAsker.get())
{
    // The widgets get object names throughout the constructor and the build helpers.
    setObjectName(kWindowName);
    // A fixed tool window that only its own buttons close.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    // With no parent the window keeps its default icon.
    if (parent)
        setWindowIcon(parent->windowIcon());
    // The dialog registers an empty help text, so pointing at bare areas clears the help frame.
    setHelpFor(this, QString());

    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("picHeader"));
    // The header is a label whose pixmap is redrawn by paintHeader on each resize, seen through
    // the event filter.
    m_header->setFixedHeight(40);
    // The gradient follows the header's width; it never widens the window.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_header->installEventFilter(this);
    setHelpFor(m_header, QString());
    // The title is a child of the header, so it sits on top of the gradient pixmap.
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSizeF(14.25);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(titlePalette);
    setHelpFor(m_title, QString());
    // Centres the title vertically within the header's fixed 40 pixels.
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->addWidget(m_title, 0, Qt::AlignVCenter);

    // buildPages creates m_boxes, m_interval and m_downloadsAtOnce. It must run before
    // Read_Settings or any other code that reads them.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabStrip"));
    buildPages();

    m_helpFrame =
        new QGroupBox(QStringLiteral("Help (Move mouse over options for interactive help)"), this);
    m_helpFrame->setObjectName(QStringLiteral("frHelp"));
    setHelpFor(m_helpFrame, kGeneralHelp);
    m_help = new QLabel(m_helpFrame);
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setTextFormat(Qt::PlainText);
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Leaves room for about five lines of wrapped help, so the fixed dialog size fits the longer
    // texts.
    m_help->setMinimumHeight(5 * fontMetrics().height());
    setHelpFor(m_help, kGeneralHelp);
    auto *helpLayout = new QVBoxLayout(m_helpFrame);
    // Keeps the style's top margin, which makes room for the group box title, and sets the other
    // three.
    helpLayout->setContentsMargins(10, helpLayout->contentsMargins().top(), 10, 6);
    helpLayout->addWidget(m_help);

    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    setHelpFor(m_apply, QStringLiteral("Saves any changes which have been made."));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdExit"));
    setHelpFor(m_cancel,
               QStringLiteral("Close the options window. If you have made changes without "
                              "applying them first you will be advised of this and offered the "
                              "chance to save them."));
    // With autoDefault off on both buttons, pressing Enter in the interval edit presses neither
    // button.
    m_apply->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);

    // Zero side margins let the header run the full width, while the body gets its own 8-pixel
    // sides.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(m_header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(m_tabs);
    body->addWidget(m_helpFrame);
    body->addLayout(buttons);
    layout->addLayout(body);

    // The panel colour blends the help frame with the tab pages.
    QPalette helpPalette = m_helpFrame->palette();
    // The same panel colour is used by every tab page in addPage.
    helpPalette.setColor(QPalette::Window, colourFromValue(m_context.panelColour));
    m_helpFrame->setPalette(helpPalette);
    m_helpFrame->setAutoFillBackground(true);

    // Keeps the header title in step with the selected tab.
    connect(m_tabs, &QTabWidget::currentChanged, this, &OptionsDialog::Show_Options);
    connect(m_apply, &QPushButton::clicked, this, &OptionsDialog::apply);
    connect(m_cancel, &QPushButton::clicked, this, &OptionsDialog::cancel);

    // "Multi User" always comes from the machine-wide hive; it picks the hive of the rest.
    {
        // Blocked so the toggled handler, which would call Read_Settings and recomputeApply, does
        // not run here. Read_Settings is called explicitly just below.
        const QSignalBlocker blocker(m_boxes[int(Option::MultiUser)]);
        m_boxes[int(Option::MultiUser)]->setChecked(readMultiUser(m_store, m_context));
    }
    // Loads every control from the hive chosen by the Multi User box.
    Read_Settings();
    m_cancel->setEnabled(true);
    // Nothing has changed yet, so Apply starts disabled.
    m_apply->setEnabled(false);
    m_tabs->setCurrentIndex(0);
    // The first tab became current while it was added, before the currentChanged connection
    // existed. setCurrentIndex(0) then emits nothing, so the title is set directly.
    Show_Options(0);
    Help(QString());
    // The size is fixed to the layout's natural size only after all texts are filled in.
    setFixedSize(sizeHint());
    // The baseline for Apply and Cancel. m_loaded goes true only afterwards, so the recomputeApply
    // calls made during loading do nothing.
    m_snapshot = Cfg_List();
    m_loaded = true;
}

OptionsDialog::~OptionsDialog() = default;

// One box is built per option definition, stored by its index, then placed on pages by index.
// Every index named in the columns must have a definition, or m_boxes holds no box there.
void OptionsDialog::buildPages()
{
    using O = Option;
    const auto i = [](Option option) { return int(option); };
    for (const OptionDefinition &definition : optionDefinitions()) {
        auto *box = new QCheckBox(definition.caption);
        // For example, option 3 gets the object name "chkOption3".
        box->setObjectName(QStringLiteral("chkOption%1").arg(definition.index));
        setHelpFor(box, QString()); // ChkButton_Action shows it
        m_boxes[definition.index] = box;
        // Toggling Multi User switches the hive, so every box, the interval and the downloads
        // count are reread from the other hive before Apply is reconsidered.
        connect(box, &QCheckBox::toggled, this, [this, index = definition.index] {
            if (index == int(Option::MultiUser))
                Read_Settings();
            recomputeApply();
        });
    }
    // Each inner list is one column, top to bottom. "News Lists" below has two columns: three
    // boxes on the left and two on the right.
    addPage(QStringLiteral("General"), QStringLiteral("Global Options"),
            {{i(O::CloseToTray), i(O::MultiUser), i(O::DisableErrorAlert), i(O::IgnoreNetStatus)}});
    addPage(QStringLiteral("Start Up"), QStringLiteral("Options Used When Brindle Starts"),
            {{i(O::RunAtStartup), i(O::AutoMinimise), i(O::CheckAtStartup)}});
    addPage(QStringLiteral("Display"), QStringLiteral("Change The Information Displayed"),
            {{i(O::ShowWebProgress), i(O::ShowDownloadProgress), i(O::ShowActivityLog)}});
    addPage(QStringLiteral("News Lists"), QStringLiteral("How Brindle Handles News Items"),
            {{i(O::AutoExpandNew), i(O::ShowAlert), i(O::ShortNewMessage)},
             {i(O::PreserveNewStatus), i(O::ColouredTitles)}});
    // -1 stands for the interval row.
    addPage(
        QStringLiteral("Subscriptions"), QStringLiteral("Default Subscription Options"),
        {{i(O::DefaultExternalBrowser), i(O::DefaultAutoDisplay), -1, i(O::DefaultDailyCcCheck)}});
    // -2 stands for the downloads-at-once row.
    addPage(QStringLiteral("Groups"), QStringLiteral("Group Control"),
            {{i(O::NewInGroup), i(O::ExpandNewGroup), i(O::SortGroups), -2}});
}

// Each page is named picOptions<n>, where n is the tab count before it is added, giving 0 for the
// first page. The tab order must match kTabTitles, which Show_Options indexes by page.
QWidget *OptionsDialog::addPage(const QString &caption, const QString &frameCaption,
                                const QList<QList<int>> &columns)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("picOptions%1").arg(m_tabs->count()));
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colourFromValue(m_context.panelColour));
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    setHelpFor(page, QString());

    auto *frame = new QGroupBox(frameCaption, page);
    setHelpFor(frame, QString());
    auto *grid = new QGridLayout(frame);
    // The outer index is the grid column and the inner index is the row.
    for (int column = 0; column < columns.size(); ++column) {
        for (int row = 0; row < columns[column].size(); ++row) {
            const int index = columns[column][row];
            // -1 and -2 build their rows on the spot. These rows create m_interval, m_scroll and
            // m_downloadsAtOnce, so each marker must appear exactly once across all pages.
            QWidget *cell = index == -1   ? intervalRow()
                            : index == -2 ? downloadsAtOnceRow()
                                          : m_boxes[index];
            grid->addWidget(cell, row, column);
        }
    }
    // An empty stretching row below the last control keeps the controls at the top of the frame.
    grid->setRowStretch(grid->rowCount(), 1);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(7, 7, 7, 7);
    pageLayout->addWidget(frame);
    m_tabs->addTab(page, caption);
    return page;
}

// Builds the interval row: an edit, a scroll bar that drives it, and a label that spells out the
// current value.
QWidget *OptionsDialog::intervalRow()
{
    auto *row = new QWidget;
    setHelpFor(row, QString());
    m_interval = new QLineEdit;
    m_interval->setObjectName(QStringLiteral("txtUpdate"));
    // Four characters are enough for 1440.
    m_interval->setMaxLength(4);
    m_interval->setAlignment(Qt::AlignCenter);
    // Wide enough for five digits plus padding.
    m_interval->setFixedWidth(m_interval->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                              12);
    // Watched for FocusIn, so focusing the edit selects all its text.
    m_interval->installEventFilter(this);
    setHelpFor(m_interval, kIntervalHelp);
    // The scroll bar runs reversed: its value is 1440 minus the minutes, so the top position means
    // 1440. Example: a value of 1430 writes "10" into the edit.
    m_scroll = new QScrollBar(Qt::Vertical);
    m_scroll->setObjectName(QStringLiteral("vsUpdate"));
    m_scroll->setRange(0, kMaxMinutes);
    // A click in the trough moves the interval by 5 minutes.
    m_scroll->setPageStep(5);
    m_scroll->setFixedHeight(m_interval->sizeHint().height());
    m_intervalLabel = new QLabel;
    m_intervalLabel->setObjectName(QStringLiteral("lblUpdate"));
    m_intervalLabel->setTextFormat(Qt::PlainText);
    setHelpFor(m_intervalLabel, kIntervalHelp);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_interval);
    layout->addWidget(m_scroll);
    layout->addSpacing(4);
    layout->addWidget(m_intervalLabel, 1, Qt::AlignVCenter);

    connect(m_interval, &QLineEdit::textChanged, this, &OptionsDialog::intervalEdited);
    // The text set here fires textChanged, and intervalEdited then moves the scroll bar back under
    // a signal blocker.
    connect(m_scroll, &QScrollBar::valueChanged, this,
            [this](int value) { m_interval->setText(QString::number(kMaxMinutes - value)); });
    return row;
}

QWidget *OptionsDialog::downloadsAtOnceRow()
{
    auto *row = new QWidget;
    setHelpFor(row, kDownloadsAtOnceHelp);
    m_downloadsAtOnce = new QSpinBox;
    m_downloadsAtOnce->setObjectName(QStringLiteral("spnDownloadsAtOnce"));
    // Limits the value to 1..maxDownloadsAtOnce.
    m_downloadsAtOnce->setRange(1, maxDownloadsAtOnce);
    setHelpFor(m_downloadsAtOnce, kDownloadsAtOnceHelp);
    auto *label = new QLabel(QStringLiteral("Downloads at once"));
    label->setTextFormat(Qt::PlainText);
    // The label's mnemonic, if any, focuses the spin box.
    label->setBuddy(m_downloadsAtOnce);
    setHelpFor(label, kDownloadsAtOnceHelp);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_downloadsAtOnce);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    // A changed count only needs Apply reconsidered. There is no text to tidy as with the
    // interval.
    connect(m_downloadsAtOnce, &QSpinBox::valueChanged, this, &OptionsDialog::recomputeApply);
    return row;
}

// ShowHelp puts the option's text in the help frame. Any other action reloads the box from the
// hive being shown.
void OptionsDialog::ChkButton_Action(int index, ChkAction action)
{
    if (action == ChkAction::ShowHelp) {
        Help(checkBoxHelp(index));
        return;
    }
    const auto option = static_cast<Option>(index);
    if (option == Option::MultiUser)
        return; // read once at load, from the machine-wide hive
    // A copy of the context pointed at the shown hive, which may differ from the running program's
    // own hive.
    AppContext shown = m_context;
    shown.hive = m_shownHive;
    bool on = false;
    if (option == Option::RunAtStartup) {
        // The autostart entry is looked up where the shown hive would keep it: per user, or for
        // the whole machine.
        const auto location = m_shownHive == Hive::CurrentUser
                                  ? platform::Autostart::Location::CurrentUser
                                  : platform::Autostart::Location::LocalMachine;
        on = platform::Autostart::fromEnvironment().isPresent(location,
                                                              sessionStartCommand(m_context));
    } else {
        // A value written by hand shows as its readers take it.
        on = Options(m_store, shown).isOn(option);
    }
    // Blocked so loading a box does not count as the user toggling it.
    const QSignalBlocker blocker(m_boxes[index]);
    m_boxes[index]->setChecked(on);
}

// Returns the option index of a check box, or -1 for any other widget, by a linear search over all
// boxes.
int OptionsDialog::boxIndex(const QWidget *widget) const
{
    for (int index = 0; index < optionCount; ++index) {
        if (m_boxes[index] == widget)
            return index;
    }
    return -1;
}

// Runs at construction and each time Multi User is toggled. The hive follows the box: checked
// means the current user, unchecked means the local machine.
void OptionsDialog::Read_Settings()
{
    m_shownHive =
        m_boxes[int(Option::MultiUser)]->isChecked() ? Hive::CurrentUser : Hive::LocalMachine;
    setWindowTitle(caption(m_context, m_shownHive));
    for (int index = 0; index < optionCount; ++index)
        ChkButton_Action(index, ChkAction::Read);
    AppContext shown = m_context;
    shown.hive = m_shownHive;
    const Options options(m_store, shown);
    // This fires intervalEdited through textChanged only when the text actually changes.
    m_interval->setText(QString::number(options.defaultCheckIntervalMinutes()));
    {
        // Blocked because the intervalEdited call below recomputes Apply anyway.
        const QSignalBlocker blocker(m_downloadsAtOnce);
        m_downloadsAtOnce->setValue(options.downloadsAtOnce());
    }
    intervalEdited(); // also when the text did not change
}

// Out-of-range pages are ignored. The header shows the kTabTitles entry at the same index as the
// tab.
void OptionsDialog::Show_Options(int page)
{
    if (page < 0 || page >= m_tabs->count())
        return;
    if (m_tabs->currentIndex() != page)
        m_tabs->setCurrentIndex(page);
    m_title->setText(kTabTitles[page]);
}

// Text is set only when it differs, since this runs on every mouse move over the dialog.
void OptionsDialog::Help(const QString &text)
{
    if (m_help->text() != text)
        m_help->setText(text);
}

// The text set below fires textChanged again. The flag makes that nested call return at once.
void OptionsDialog::intervalEdited()
{
    if (m_editingInterval)
        return;
    m_editingInterval = true;
    QString text = m_interval->text();
    // Non-digits are dropped, so "1a5" becomes "15".
    text.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
    // Anything outside 1..1440, an empty text and a number too long for any type included, is
    // replaced by its clamped value.
    bool isNumber = false;
    // typed only decides whether the edit is rewritten. The minutes shown and used come from
    // intervalMinutesFromText.
    const qlonglong typed = text.toLongLong(&isNumber);
    const qint32 minutes = intervalMinutesFromText(text);
    if (!isNumber || typed < 1 || typed > kMaxMinutes)
        text = QString::number(minutes);
    // The edit is only rewritten when the text changes, and the cursor goes to the end so typing
    // continues after the last digit.
    if (text != m_interval->text()) {
        m_interval->setText(text);
        m_interval->setCursorPosition(int(text.size()));
    }
    // Any positive value is spelled out. Zero or less reads as disabled.
    m_intervalLabel->setText(minutes > 0
                                 ? QStringLiteral("Auto update news every ") +
                                       IntervalText(minutes, InBrackets::No, ShowDisabled::Yes)
                                 : QStringLiteral("Auto update disabled"));
    {
        // Blocked so the scroll bar's handler does not write the text back. Example: 10 minutes
        // sets the value to 1430.
        const QSignalBlocker blocker(m_scroll);
        m_scroll->setValue(kMaxMinutes - minutes);
    }
    // The flag is cleared before recomputeApply, which compares the now-settled text.
    m_editingInterval = false;
    recomputeApply();
}

// Collects what the saver receives. The interval goes as the edit's text, not as a number.
OptionsChoice OptionsDialog::choice() const
{
    OptionsChoice values;
    for (int index = 0; index < optionCount; ++index)
        values.on[std::size_t(index)] = m_boxes[index]->isChecked();
    values.intervalText = m_interval->text();
    values.downloadsAtOnce = m_downloadsAtOnce->value();
    return values;
}

// One '1' or '0' per box, then the interval text, a space and the downloads count. Example: boxes
// on, off, on with "60" and 4 give "10160 4". The box part has a fixed length, so the string
// cannot be ambiguous.
QString OptionsDialog::Cfg_List() const
{
    QString list;
    for (QCheckBox *box : m_boxes)
        list += box->isChecked() ? u'1' : u'0';
    return list + m_interval->text() + u' ' + QString::number(m_downloadsAtOnce->value());
}

// Does nothing until construction has taken the snapshot.
void OptionsDialog::recomputeApply()
{
    if (m_loaded)
        m_apply->setEnabled(Cfg_List() != m_snapshot);
}

// accept goes through done, so the window position is saved as well.
void OptionsDialog::apply()
{
    m_saver.Save_Settings(choice(), this);
    accept();
}

// The user is asked only when the controls differ from the snapshot. The dialog closes either way,
// through QDialog::reject rather than this class's reject, which would call cancel again.
void OptionsDialog::cancel()
{
    if (Cfg_List() != m_snapshot) {
        if (m_asker->askToSave(QStringLiteral("Settings changed..."),
                               QStringLiteral("You have made changes to the program settings.\n\n"
                                              "Would you like to save them now?")))
            m_saver.Save_Settings(choice(), this);
    }
    QDialog::reject();
}

// Escape and the window's close route through cancel, so unsaved changes are offered for saving.
void OptionsDialog::reject()
{
    cancel();
}

// Every way of closing passes through here, so the position is always stored.
void OptionsDialog::done(int result)
{
    SaveWindowPosition(m_store, m_context, kWindowName, *this);
    QDialog::done(result);
}

// The position is restored after the base class has shown the window.
void OptionsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RestoreWindowPosition(m_store, m_context, kWindowName, *this);
}

// Redraws the gradient at the header's current size each time it is resized.
void OptionsDialog::paintHeader()
{
    m_header->setPixmap(GradientFill(m_header->size(), 0, 0, 255, 225, 225, 225));
}

// An empty text is a real entry: pointing at that widget clears the help. Mouse tracking lets
// moves arrive without a button held down.
void OptionsDialog::setHelpFor(QWidget *widget, const QString &text)
{
    m_helpTexts.insert(widget, text);
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

// Handles three jobs: repainting the header, following the pointer with help text, and selecting
// the interval text on focus.
bool OptionsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        paintHeader();
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        // The help follows the innermost control with a text under the pointer.
        QWidget *target = qobject_cast<QWidget *>(watched);
        // A move that a control does not take travels on to its parents, in their coordinates:
        // the control under the pointer is found from there.
        if (target && event->type() == QEvent::MouseMove) {
            // The position is in the watched widget's coordinates. childAt finds the deepest child
            // there, so the walk starts from the control itself.
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            if (QWidget *under = target->childAt(at))
                target = under;
        }
        // Climbs from the target to the nearest registered widget. Boxes take their per-option
        // text through ChkButton_Action rather than their empty registered text.
        for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
            const auto it = m_helpTexts.constFind(widget);
            if (it != m_helpTexts.cend()) {
                const int box = boxIndex(widget);
                if (box >= 0)
                    ChkButton_Action(box, ChkAction::ShowHelp);
                else
                    Help(*it);
                break;
            }
            // Stops at the dialog, so the walk never reaches the parent window.
            if (widget == this)
                break;
        }
    }
    // Select-all is deferred until after the focus event has been handled.
    if (watched == m_interval && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_interval, &QLineEdit::selectAll);
    // Events are never consumed here: each one still reaches its widget.
    return QDialog::eventFilter(watched, event);
}

} // namespace brindle
