/*
 * Edits one subscription's properties in a three-tab dialog: options, interval, display name, icon
 * and group, then a preview of its custom display, then its read-only RSS header fields. The
 * constructor builds the pages, then loads the stored values through m_properties. After loading,
 * it takes a Cfg_List snapshot. From then on, every edit calls refreshApply, which enables Apply
 * only while the current Cfg_List differs from that snapshot. Apply saves and accepts; Cancel or
 * Escape offers to save unsaved changes before rejecting. The window position is restored when the
 * dialog is shown and saved in done.
 */
#include "ui/edit_site_dialog.h"

#include "core/app_context.h"
#include "feed/delete_commands.h"
#include "feed/icon_check.h"
#include "feed/news_tree_controller.h"
#include "pages/custom_display.h"
#include "ui/desktop_shell.h"
#include "ui/image_list.h"
#include "ui/message_box_asker.h"
#include "ui/page_view_widget.h"
#include "ui/pointer_help.h"
#include "ui/three_state_box.h"
#include "ui/title_panel_widget.h"
#include "ui/window_layout.h"
#include "ui/window_placement.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brindle {

namespace {

const QString kWindowName = QStringLiteral("frmEditSite");
const QString kDefaultNote =
    QStringLiteral("If this option is faded out, the default setting will be used. ");
// Wide enough for every caption the dialog's own texts give; longer feed titles are elided on
// screen so that they cannot stretch the window.
constexpr int kCaptionWidth = 420;

QString optionCaption(int index)
{
    // Captions and helps are read by option index, so both tables must keep the same order and
    // have subscriptionOptionCount entries. The empty entry gets its text from intervalEdited when
    // it is the interval option.
    static const char16_t *const captions[subscriptionOptionCount] = {
        u"Open news item in registered external browser", u"Auto display news item", u"",
        u"Check for Custom Content once daily"};
    return QString::fromUtf16(captions[index]);
}

QString optionHelp(int index)
{
    static const char16_t *const helps[subscriptionOptionCount] = {
        u"Opens the news link in your registered browser instead of using the Brindle internal "
        u"browser.",
        u"Automatically opens the news link item. If you have selected the 'external browser' "
        u"option it will open as configured.",
        u"The setting used to auto update this subscription.The time can be anything between 1 "
        u"minute and 24 hours (1440 minutes)",
        u"The Brindle website will be checked once daily for any Custom Content available for "
        u"your this subscription if it does not already have any. The check will be performed "
        u"during the first news list update of the day."};
    // Every option help starts with the note about the faded (default) state.
    return kDefaultNote + QString::fromUtf16(helps[index]);
}

QLabel *plainLabel(const QString &text = QString())
{
    auto *label = new QLabel(text);
    // Plain text makes feed-supplied titles show as typed, even when they contain tags.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setPanelColour(QWidget *widget, qint32 colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colourFromValue(colour));
    widget->setPalette(palette);
    // Without auto-fill, a child widget does not paint its palette's Window colour.
    widget->setAutoFillBackground(true);
}

QWidget *whitePanel(QWidget *content, int inset)
{
    auto *panel = new QWidget;
    setPanelColour(panel, colourValue(255, 255, 255));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(content);
    return panel;
}

} // namespace

// When no asker is given, the dialog's own message-box asker is used, so m_asker always refers to
// a live object.
EditSiteDialog::EditSiteDialog(SettingsStore &store, AppContext &context, NewsTreeController &news,
                               const ImageList &images, const QString &siteId, QuestionAsker *asker,
                               QWidget *parent)
    : QDialog(parent), m_store(store), m_context(context), m_images(images),
      m_properties(news, siteId), m_boxAsker(std::make_unique<MessageBoxAsker>(this)),
      m_asker(asker ? *asker : *m_boxAsker), m_pointerHelp(new PointerHelp(this))
{
    setObjectName(kWindowName);
    // The dialog is not shown yet at this point, so SetTopmost only sets the flag and nothing is
    // hidden or moved.
    SetTopmost(*this, true);
    if (parent)
        setWindowIcon(parent->windowIcon());
    m_pointerHelp->add(this, QString());

    const NewsNode *node = news.tree().subscription(siteId);
    // The tree node's tag is preferred; a subscription missing from the tree falls back to its
    // site title.
    m_displayName = node ? node->tag() : news.subscriptions().Site_Title(siteId);
    setWindowTitle(QStringLiteral("Subscription Properties For ") + m_displayName +
                   QStringLiteral("..."));

    m_tabs = new QTabWidget;
    m_tabs->addTab(buildPropertiesPage(), QStringLiteral("Properties"));
    m_tabs->addTab(buildPreviewPage(), QStringLiteral("Custom Display"));
    m_tabs->addTab(buildHeaderPage(), QStringLiteral("RSS Header Details"));
    m_pointerHelp->add(m_tabs, QString());
    for (int i = 0; i < m_tabs->count(); ++i) {
        setPanelColour(m_tabs->widget(i), m_context.panelColour);
        m_pointerHelp->add(m_tabs->widget(i), QString());
    }

    auto *helpFrame =
        new QGroupBox(QStringLiteral("Help (Move mouse over options for interactive help)"));
    setPanelColour(helpFrame, m_context.panelColour);
    m_help = plainLabel();
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setMinimumHeight(4 * fontMetrics().height());
    m_pointerHelp->setLabel(m_help);
    const QString generalHelp =
        QStringLiteral("Moving your mouse over any part of this window will display some help "
                       "text here explaining the action of the control your mouse is currently "
                       "over");
    m_pointerHelp->add(helpFrame, generalHelp);
    m_pointerHelp->add(m_help, generalHelp);
    auto *helpLayout = new QVBoxLayout(helpFrame);
    helpLayout->addWidget(m_help);

    m_apply = new QPushButton(QStringLiteral("Apply"));
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    m_pointerHelp->add(m_apply, QStringLiteral("Saves any changes which have been made."));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cmdExit"));
    m_pointerHelp->add(m_cancel,
                       QStringLiteral("Close the subscription properties window. If you have made "
                                      "changes without applying them first you will be advised of "
                                      "this and offered the chance to save them."));
    // m_browse and m_reset exist by now because buildPropertiesPage ran above. Turning off
    // auto-default keeps Enter in a line edit from pressing one of these buttons.
    for (QPushButton *button : {m_apply, m_cancel, m_browse, m_reset})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(helpFrame);
    layout->addLayout(buttons);

    connect(m_apply, &QPushButton::clicked, this, &EditSiteDialog::apply);
    connect(m_cancel, &QPushButton::clicked, this, &EditSiteDialog::cancel);

    // Loading, in order: the icon picture, the groups, the preview, the stored values, the
    // snapshot the Apply button compares with.
    const QString storedIcon = m_properties.siteValue(QStringLiteral("Icon")).toText();
    // A stored icon that fails Is_Valid_Icon is shown as the default "site" picture.
    showIcon(Is_Valid_Icon(storedIcon) ? storedIcon : QString());
    fillGroups();
    LOAD_Custom_Display();
    // Read_Settings fills the widgets before the snapshot is taken, so the snapshot holds the
    // loaded values. m_loaded is set only afterwards, so the textChanged and cycled signals fired
    // while loading cannot enable Apply.
    Read_Settings();
    m_snapshot = Cfg_List();
    m_loaded = true;
    m_cancel->setEnabled(true);
    m_apply->setEnabled(false);

    static const char16_t *const headerValues[4] = {
        u"CHANNEL Title", u"CHANNEL Link", u"CHANNEL Description", u"CHANNEL LastBuildDate"};
    for (int i = 0; i < 4; ++i) {
        const QString text = m_properties.siteValue(QString::fromUtf16(headerValues[i])).toText();
        // The description (index 2) goes into the multi-line box; m_header[2] is never created, so
        // it must not be used.
        if (i == 2)
            m_description->setPlainText(text);
        else
            m_header[std::size_t(i)]->setText(text);
    }
    m_tabs->setCurrentIndex(0);
    m_userTitle->setFocus();
}

EditSiteDialog::~EditSiteDialog() = default;

QWidget *EditSiteDialog::buildPropertiesPage()
{
    // The group caption is elided at kCaptionWidth pixels, so a long feed title cannot widen the
    // dialog.
    m_optionsFrame = new QGroupBox(fontMetrics().elidedText(
        QStringLiteral("Options for ") + m_displayName, Qt::ElideRight, kCaptionWidth));
    m_optionsFrame->setObjectName(QStringLiteral("fraOptions"));
    setPanelColour(m_optionsFrame, m_context.panelColour);
    m_pointerHelp->add(m_optionsFrame, QString());
    auto *grid = new QGridLayout(m_optionsFrame);

    for (int i = 0; i < subscriptionOptionCount; ++i) {
        auto *box = new ThreeStateBox(optionCaption(i));
        box->setObjectName(QStringLiteral("chkOption%1").arg(i));
        setPanelColour(box, m_context.panelColour);
        m_pointerHelp->add(box, optionHelp(i));
        m_options[std::size_t(i)] = box;
        connect(box, &ThreeStateBox::cycled, this, [this, i](int state) {
            // Cycling the interval option enables or disables the edit box and bar, and loads that
            // state's stored minutes.
            if (i == intervalOptionIndex)
                setIntervalState(state);
            refreshApply();
        });
    }

    m_interval = new QLineEdit;
    m_interval->setObjectName(QStringLiteral("txtUpdate"));
    // Four characters is enough for any minute count up to 9999.
    m_interval->setMaxLength(4);
    m_interval->setAlignment(Qt::AlignCenter);
    m_interval->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    m_interval->installEventFilter(this);
    m_intervalBar = new QScrollBar(Qt::Vertical);
    m_intervalBar->setObjectName(QStringLiteral("vsUpdate"));
    // The bar runs inverted against the minutes: 30 minutes puts it at maxIntervalMinutes − 30.
    // The up arrow lowers the value by one, which the valueChanged handler below turns into 31
    // minutes.
    m_intervalBar->setRange(0, maxIntervalMinutes);
    m_intervalBar->setSingleStep(1);
    m_intervalBar->setPageStep(5);
    m_intervalBar->setFixedHeight(m_interval->sizeHint().height());
    auto *intervalRow = new QHBoxLayout;
    intervalRow->setSpacing(0);
    intervalRow->addWidget(m_options[intervalOptionIndex], 0, Qt::AlignVCenter);
    intervalRow->addSpacing(4);
    intervalRow->addWidget(m_interval, 0, Qt::AlignVCenter);
    intervalRow->addWidget(m_intervalBar, 0, Qt::AlignVCenter);
    intervalRow->addStretch(1);

    const QString titleHelp = QStringLiteral(
        "This is the title created by the author of the news feed. If you would prefer to use a "
        "more descriptive, or shorter name for the news lists plese type it here.");
    auto *nameCaption = plainLabel(QStringLiteral("Display name for "));
    nameCaption->setObjectName(QStringLiteral("Label1"));
    m_pointerHelp->add(nameCaption, titleHelp);
    m_channelTitle = plainLabel();
    m_channelTitle->setObjectName(QStringLiteral("lblRSStitle"));
    QFont bold = m_channelTitle->font();
    bold.setBold(true);
    m_channelTitle->setFont(bold);
    // The Ignored horizontal policy lets a long channel title be cut off instead of stretching the
    // row.
    m_channelTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_channelTitle->setText(m_properties.siteValue(QStringLiteral("CHANNEL Title")).toText());
    m_pointerHelp->add(m_channelTitle, titleHelp);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    nameRow->addWidget(nameCaption);
    nameRow->addWidget(m_channelTitle, 1);

    m_userTitle = new QLineEdit;
    m_userTitle->setObjectName(QStringLiteral("txtUserTitle"));
    m_userTitle->installEventFilter(this);
    m_pointerHelp->add(m_userTitle,
                       QStringLiteral("Enter the name you would prefer to use for this "
                                      "subscription. This will be used when the subscription "
                                      "name is displayed anywhere"));

    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("imgICO"));
    m_icon->setFixedSize(16, 16);
    m_pointerHelp->add(m_icon,
                       QStringLiteral("If the root of the subscribed site had a 'favicon.ico' file "
                                      "available when you first subscribed to this newsfeed it was "
                                      "retrived and will be used to represent the site in the news "
                                      "list."));
    m_browse = new QPushButton(QStringLiteral("Browse"));
    m_browse->setObjectName(QStringLiteral("cmdIco"));
    m_pointerHelp->add(m_browse,
                       QStringLiteral("Click here to browse for an Icon that will be used for "
                                      "this subscription. If an icon was retrived from the news "
                                      "site it will be replaced by the icon defined here."));
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setObjectName(QStringLiteral("cmdReset"));
    m_pointerHelp->add(
        m_reset, QStringLiteral("Clears the current icon and reset's it to the system default"));
    m_group = new QComboBox;
    m_group->setObjectName(QStringLiteral("imgCmb"));
    m_group->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_group->setMinimumContentsLength(20);
    auto *iconRow = new QHBoxLayout;
    iconRow->addWidget(m_icon);
    iconRow->addWidget(m_browse);
    iconRow->addWidget(m_reset);
    iconRow->addStretch(1);
    iconRow->addWidget(plainLabel(QStringLiteral("Group:")));
    iconRow->addWidget(m_group);

    grid->addWidget(m_options[0], 0, 0);
    grid->addWidget(m_options[1], 1, 0);
    grid->addLayout(intervalRow, 2, 0);
    grid->addWidget(m_options[3], 3, 0);
    grid->addLayout(nameRow, 4, 0);
    grid->addWidget(m_userTitle, 5, 0);
    grid->addLayout(iconRow, 6, 0);
    grid->setRowStretch(7, 1);
    for (ThreeStateBox *box : m_options)
        box->autoSize();

    connect(m_interval, &QLineEdit::textChanged, this, &EditSiteDialog::intervalEdited);
    connect(m_intervalBar, &QScrollBar::valueChanged, this, [this](int value) {
        const QString text = QString::number(maxIntervalMinutes - value);
        // The text is compared first, so setting the bar from intervalEdited does not write the
        // same text back and loop.
        if (m_interval->text() != text)
            m_interval->setText(text);
    });
    connect(m_userTitle, &QLineEdit::textChanged, this, [this] {
        refreshApply();
        updatePreviewTitle();
    });
    connect(m_browse, &QPushButton::clicked, this, &EditSiteDialog::browseForIcon);
    connect(m_reset, &QPushButton::clicked, this, &EditSiteDialog::resetIcon);
    connect(m_group, &QComboBox::currentIndexChanged, this, [this] { refreshApply(); });

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_optionsFrame);
    return page;
}

QWidget *EditSiteDialog::buildPreviewPage()
{
    auto *frame = new QGroupBox(QStringLiteral("Default Content"));
    setPanelColour(frame, m_context.panelColour);
    m_previewPanel = new TitlePanelWidget;
    m_previewView = new PageViewWidget(m_context.programFolder);
    m_previewView->setMinimumHeight(160);
    QWidget *titlePanel = whitePanel(m_previewPanel, 2);
    titlePanel->setFixedHeight(76);
    QWidget *browsePanel = whitePanel(m_previewView, 2);
    auto *layout = new QVBoxLayout(frame);
    layout->setSpacing(twipsToPixels(layout::kGap));
    layout->addWidget(titlePanel);
    layout->addWidget(browsePanel, 1);

    const QString previewHelp =
        QStringLiteral("Displays a representation of the custom display settings if they were "
                       "available at the time of adding the site");
    for (QWidget *widget :
         {static_cast<QWidget *>(frame), titlePanel, browsePanel,
          static_cast<QWidget *>(m_previewPanel), static_cast<QWidget *>(m_previewView)})
        m_pointerHelp->add(widget, previewHelp);
    // Children of the title panel get the same help text, so pointing at any part of the preview
    // explains it.
    for (QWidget *child : m_previewPanel->findChildren<QWidget *>())
        m_pointerHelp->add(child, previewHelp);

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(frame);
    return page;
}

QWidget *EditSiteDialog::buildHeaderPage()
{
    auto *frame = new QGroupBox(QStringLiteral("Information From The RSS Header"));
    setPanelColour(frame, m_context.panelColour);
    m_pointerHelp->add(frame, QString());
    auto *grid = new QGridLayout(frame);
    static const char16_t *const captions[4] = {u"Title", u"Link", u"Description",
                                                u"Last Build Date"};
    static const char16_t *const helps[4] = {
        u"The TITLE information supplied in the download RSS file.",
        u"The LINK information supplied in the download RSS file.",
        u"The DESCRIPTION supplied in the download RSS file.",
        u"The LAST BUILD DATE information supplied in the download RSS file. This is not always "
        u"supplied and may be left blank."};
    for (int i = 0; i < 4; ++i) {
        const QString help = QString::fromUtf16(helps[i]);
        auto *caption = plainLabel(QString::fromUtf16(captions[i]));
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        m_pointerHelp->add(caption, help);
        QWidget *box = nullptr;
        if (i == 2) {
            m_description = new QPlainTextEdit;
            m_description->setReadOnly(true);
            m_description->setObjectName(QStringLiteral("txtRSS2"));
            box = m_description;
        } else {
            auto *line = new QLineEdit;
            line->setReadOnly(true);
            line->setObjectName(QStringLiteral("txtRSS%1").arg(i));
            m_header[std::size_t(i)] = line;
            box = line;
        }
        m_pointerHelp->add(box, help);
        grid->addWidget(caption, i, 0);
        grid->addWidget(box, i, 1);
    }
    // The description row takes all the spare height.
    grid->setRowStretch(2, 1);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    return page;
}

void EditSiteDialog::fillGroups()
{
    for (const GroupChoice &choice : m_properties.groupChoices())
        m_group->addItem(m_images.icon(choice.imageKey), choice.name, choice.groupId);
    // A group missing from the choices leaves no item selected (index −1), and selectedGroupName
    // then gives an empty string.
    m_group->setCurrentIndex(m_group->findData(m_properties.groupAtLoad()));
}

void EditSiteDialog::LOAD_Custom_Display()
{
    // Any page still loading in the preview is stopped before the new one is built.
    m_previewView->stop();
    const CustomDisplayPreview preview =
        BUILD_Custom_Display_Preview(m_context, m_properties.siteId());
    TitlePanelContent content;
    // A logo file is passed only when the preview chose a file logo; the Hidden case hides the
    // logo instead.
    content.logoFile =
        preview.logo == CustomDisplayPreview::Logo::File ? preview.settings.logoFile : QString();
    content.hideLogo = preview.logo == CustomDisplayPreview::Logo::Hidden;
    content.backgroundColour = preview.settings.background;
    content.titleColour = preview.settings.titleText;
    content.captionColour = preview.settings.defaultText;
    content.linkColour = preview.settings.linkText;
    content.linkHoverColour = preview.settings.linkHoverText;
    content.title = m_properties.siteValue(QStringLiteral("CHANNEL Title")).toText();
    content.linkCaption = QStringLiteral("Link: ");
    content.link = preview.sampleLink;
    m_previewPanel->showTitlePanel(content);
    // The preview page is opened with feed-page trust.
    m_previewView->navigateToFile(preview.pagePath, PageTrust::FeedPage, {});
}

void EditSiteDialog::Read_Settings()
{
    const SubscriptionEdits stored = m_properties.Read_Settings();
    for (int i = 0; i < subscriptionOptionCount; ++i)
        m_options[std::size_t(i)]->setState(stored.states[std::size_t(i)]);
    // Called directly so that the edit box, bar and caption follow the loaded state even if
    // setState does not emit cycled.
    setIntervalState(stored.states[intervalOptionIndex]);
    m_userTitle->setText(stored.userTitle);
    m_iconPath = stored.iconPath;
}

void EditSiteDialog::setIntervalState(int state)
{
    // Only state 1 makes the interval editable; the other two states show stored minutes faded.
    m_interval->setEnabled(state == 1);
    m_intervalBar->setEnabled(state == 1);
    // Entering a state shows its stored minutes: whatever was typed before is dropped.
    const QString text = QString::number(m_properties.storedMinutes(state));
    // Setting identical text emits no textChanged, so intervalEdited is called directly. This way
    // the caption and bar still follow a change of state.
    if (m_interval->text() != text)
        m_interval->setText(text);
    else
        intervalEdited(text);
}

void EditSiteDialog::intervalEdited(const QString &text)
{
    const CleanedInterval cleaned = cleanIntervalText(text);
    if (cleaned.changed) {
        // Returning here leaves the caption, bar and Apply update to the nested call, which sees
        // text that no longer needs cleaning.
        m_interval->setText(cleaned.text); // runs this again with the clean text
        m_interval->setCursorPosition(int(cleaned.text.size()));
        return;
    }
    const qint32 minutes = intervalMinutes(cleaned.text);
    ThreeStateBox *box = m_options[intervalOptionIndex];
    // The caption is rebuilt from the box's state and the minutes; autoSize then refits the box to
    // the new text.
    box->setText(intervalCaption(box->state(), minutes));
    box->autoSize();
    m_intervalBar->setValue(maxIntervalMinutes - minutes);
    refreshApply();
}

void EditSiteDialog::showIcon(const QString &file)
{
    // m_shownIcon holds the image-list key "site" when no file is shown, otherwise the file path.
    m_shownIcon = file.isEmpty() ? QStringLiteral("site") : file;
    const QIcon icon = file.isEmpty() ? m_images.icon(QStringLiteral("site")) : QIcon(file);
    m_icon->setPixmap(icon.pixmap(16, 16));
}

void EditSiteDialog::updatePreviewTitle()
{
    TitlePanelContent content = m_previewPanel->content();
    content.title = m_userTitle->text().isEmpty()
                        ? m_properties.siteValue(QStringLiteral("CHANNEL Title")).toText()
                        : m_userTitle->text();
    m_previewPanel->showTitlePanel(content);
}

QString EditSiteDialog::selectedGroupName() const
{
    return m_group->currentIndex() < 0 ? QString() : m_group->currentText();
}

QString EditSiteDialog::Cfg_List() const
{
    // Every option state, the display name, the raw interval text, the group name and the icon
    // path go into one comparable value. Any edit to these fields changes the result.
    OptionStates states{};
    for (int i = 0; i < subscriptionOptionCount; ++i)
        states[std::size_t(i)] = m_options[std::size_t(i)]->state();
    return brindle::Cfg_List(states, m_userTitle->text(), m_interval->text(), selectedGroupName(),
                             m_iconPath);
}

void EditSiteDialog::refreshApply()
{
    // Before loading ends, Apply is left as it was set in the constructor.
    if (m_loaded)
        m_apply->setEnabled(Cfg_List() != m_snapshot);
}

void EditSiteDialog::browseForIcon()
{
    // The chooser is opened window-modal and asynchronously, and deletes itself on close. The
    // Apply state is refreshed whichever way it ends.
    auto *chooser = new QFileDialog(this, QStringLiteral("Select Subscription Icon..."),
                                    m_properties.iconBrowseFolder(m_iconPath),
                                    QStringLiteral("Icon Files (*.ico)"));
    chooser->setObjectName(QStringLiteral("iconChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    connect(chooser, &QFileDialog::fileSelected, this, &EditSiteDialog::takeIconFile);
    connect(chooser, &QFileDialog::finished, this, [this] { refreshApply(); });
    chooser->open();
}

void EditSiteDialog::takeIconFile(const QString &file)
{
    // The file stays where it is: the subscription names it there.
    m_iconPath = Is_Valid_Icon(file) ? file : QString();
    showIcon(m_iconPath);
    refreshApply();
}

void EditSiteDialog::resetIcon()
{
    m_iconPath.clear();
    showIcon(QString());
    refreshApply();
}

void EditSiteDialog::Save_Settings()
{
    SubscriptionEdits edits;
    for (int i = 0; i < subscriptionOptionCount; ++i)
        edits.states[std::size_t(i)] = m_options[std::size_t(i)]->state();
    // The interval is read from the edit box text, not from the bar.
    edits.intervalMinutes = intervalMinutes(m_interval->text());
    edits.userTitle = m_userTitle->text();
    edits.iconPath = m_iconPath;
    // The group is saved by its id from the item data, while Cfg_List compares by its shown name.
    edits.groupId = m_group->currentData().toString();
    m_properties.Save_Settings(edits);
}

void EditSiteDialog::apply()
{
    Save_Settings();
    // accept goes through done, which also saves the window position.
    accept();
}

void EditSiteDialog::cancel()
{
    // The question is asked only when something differs from the snapshot. The dialog is rejected
    // whether or not the changes are saved.
    if (Cfg_List() != m_snapshot &&
        m_asker.askToSave(
            QStringLiteral("Settings changed..."),
            QStringLiteral("You have made changes to the subscription properties.\r\n\r\n"
                           "Would you like to save them now?"))) {
        Save_Settings();
    }
    reject();
}

bool EditSiteDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Getting the focus selects the whole text of the interval and the display name.
    if (event->type() == QEvent::FocusIn && (watched == m_interval || watched == m_userTitle))
        QTimer::singleShot(0, static_cast<QLineEdit *>(watched), &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void EditSiteDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through cancel instead of QDialog's plain reject, so unsaved changes are still
    // offered for saving.
    if (event->matches(QKeySequence::Cancel)) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EditSiteDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The position is restored after the base show, once the window exists on screen.
    RestoreWindowPosition(m_store, m_context, kWindowName, *this);
}

void EditSiteDialog::done(int result)
{
    // Every close, whether by Apply, Cancel or Escape, passes through done, so the position is
    // saved once per close.
    SaveWindowPosition(m_store, m_context, kWindowName, *this);
    QDialog::done(result);
}

} // namespace brindle
