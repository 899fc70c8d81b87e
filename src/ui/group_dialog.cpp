/*
 * Lets the user add a group, or edit the selected one: its name, a 16-pixel icon and whether its
 * subscriptions are sorted. The constructor builds the page, loads stored values in Edit mode, and
 * records ChkCFG's text as a snapshot. Every later edit goes through refreshApply, which compares
 * the current text with that snapshot. Apply passes the edits to applyGroupEdits and accepts.
 * Showing the dialog restores its position, and any way of closing it saves that position.
 */
#include "ui/group_dialog.h"

#include "core/app_context.h"
#include "feed/icon_check.h"
#include "feed/news_tree_controller.h"
#include "ui/desktop_shell.h"
#include "ui/image_list.h"
#include "ui/pointer_help.h"
#include "ui/title_panel_widget.h"
#include "ui/window_placement.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brindle {

namespace {

// Used as the dialog's object name and as the key its position is saved and restored under.
const QString kWindowName = QStringLiteral("frmGroup");

// Fills the widget's background with the given panel colour instead of the style's own.
void setPanelColour(QWidget *widget, qint32 colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colourFromValue(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

GroupDialog::GroupDialog(SettingsStore &store, AppContext &context, NewsTreeController &news,
                         const ImageList &images, GroupDialogMode mode, const QString &frameCaption,
                         QWidget *parent)
    : QDialog(parent), m_store(store), m_context(context), m_news(news), m_images(images),
      m_mode(mode), m_pointerHelp(new PointerHelp(this))
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("Group Control..."));
    SetTopmost(*this, true);
    m_pointerHelp->add(this, QString());

    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    tabs->addTab(page, QStringLiteral("Group"));
    m_pointerHelp->add(tabs, QString());

    m_frame = new QGroupBox(frameCaption);
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_pointerHelp->add(m_frame, QString());
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("txtGroup"));
    // Watched by eventFilter, which selects all the text whenever the box gains focus.
    m_name->installEventFilter(this);
    m_pointerHelp->add(
        m_name,
        mode == GroupDialogMode::Edit
            ? QStringLiteral("Change the group name as it is displayed in the list.")
            : QStringLiteral("Enter the name of the group to create. This will be the name "
                             "displayed in the list. If an icon of exactly the same name exists "
                             "in the 'system\\group icons' folder it will automatically be "
                             "loaded when entering the group name."));
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("imgICO"));
    m_icon->setFixedSize(16, 16);
    m_pointerHelp->add(
        m_icon,
        QStringLiteral("This icon will be used in the subscription list for the group name."));
    m_browse = new QPushButton(QStringLiteral("Browse"));
    m_browse->setObjectName(QStringLiteral("cmdIco"));
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setObjectName(QStringLiteral("cmdReset"));
    m_sort = new QCheckBox(QStringLiteral("Sort Subscription list in this Group"));
    m_sort->setObjectName(QStringLiteral("chkSort"));
    m_pointerHelp->add(m_sort, QStringLiteral("Sorts the Subscription list within this Group."));

    auto *grid = new QGridLayout(m_frame);
    grid->addWidget(new QLabel(QStringLiteral("Group Name")), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Group Icon:")), 1, 0, Qt::AlignVCenter);
    grid->addWidget(m_icon, 1, 1, Qt::AlignVCenter);
    grid->addWidget(m_browse, 1, 2);
    grid->addWidget(m_reset, 1, 3);
    grid->addWidget(m_sort, 2, 0, 1, 5);
    // Only the last column stretches, so the icon and the buttons keep their width while the name
    // box widens.
    grid->setColumnStretch(4, 1);

    auto *helpFrame =
        new QGroupBox(QStringLiteral("Help (Move mouse over options for interactive help)"));
    helpFrame->setObjectName(QStringLiteral("frHelp"));
    m_pointerHelp->add(helpFrame, QString());
    m_help = new QLabel;
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setTextFormat(Qt::PlainText);
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setMinimumHeight(4 * fontMetrics().height());
    m_pointerHelp->setLabel(m_help);
    auto *helpLayout = new QVBoxLayout(helpFrame);
    helpLayout->setContentsMargins(10, 6, 10, 6);
    helpLayout->addWidget(m_help);

    m_apply = new QPushButton(QStringLiteral("Apply"));
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    m_pointerHelp->add(m_apply, QStringLiteral("Saves any changes which have been made."));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cmdExit"));
    m_pointerHelp->add(m_cancel, QString());
    // No button becomes default just by taking focus, so Enter never triggers Browse, Reset or
    // Cancel.
    for (QPushButton *button : {m_apply, m_cancel, m_browse, m_reset})
        button->setAutoDefault(false);
    // Enter applies, while Apply is enabled.
    m_apply->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(m_frame);
    pageLayout->addWidget(helpFrame);
    pageLayout->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    setMinimumWidth(420);

    connect(m_name, &QLineEdit::textChanged, this, &GroupDialog::nameEdited);
    connect(m_sort, &QCheckBox::toggled, this, &GroupDialog::refreshApply);
    connect(m_browse, &QPushButton::clicked, this, &GroupDialog::browseForIcon);
    connect(m_reset, &QPushButton::clicked, this, &GroupDialog::resetIcon);
    connect(m_apply, &QPushButton::clicked, this, &GroupDialog::apply);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    const NewsNode *node = news.tree().selected();
    // Edit needs a selected group; with no selection, or with any other kind of node selected, the
    // dialog falls back to Add.
    if (mode == GroupDialogMode::Edit && node && node->kind() == NewsNode::Kind::Group) {
        m_groupId = node->key();
        const GroupEdits stored = readGroupEdits(news.subscriptions(), m_groupId);
        // setText runs nameEdited while m_iconPath is still empty, so it may pick up an icon found
        // by the name. The next assignment replaces that icon, and since m_loaded is still false,
        // Apply is not touched.
        m_name->setText(stored.name);
        // The stored icon wins over one the name found while it was filled in.
        m_iconPath = stored.iconPath;
        m_sort->setChecked(stored.sorted);
        // The picture shows the node's own image key, covering any file that nameEdited has just
        // shown.
        showImage(node->imageKey());
    } else {
        m_mode = GroupDialogMode::Add;
        showImage(QStringLiteral("group"));
        m_iconPath.clear();
    }

    if (parent)
        setWindowIcon(parent->windowIcon());
    m_cancel->setEnabled(true);
    m_apply->setEnabled(false);
    for (QWidget *widget : {static_cast<QWidget *>(page), static_cast<QWidget *>(m_frame),
                            static_cast<QWidget *>(helpFrame), static_cast<QWidget *>(m_sort)})
        setPanelColour(widget, m_context.panelColour);
    // The snapshot is the text later states are compared with. m_loaded turns on only after it is
    // taken, so changes made while loading never enable Apply.
    m_snapshot = ChkCFG();
    m_loaded = true;
    m_name->setFocus();
}

QString GroupDialog::ChkCFG() const
{
    // Joins the sort flag, the name and the icon path into one text, so a single comparison covers
    // all three.
    return brindle::ChkCFG(m_sort->isChecked(), m_name->text(), m_iconPath);
}

void GroupDialog::nameEdited()
{
    // The icon named after the group is looked for only while no icon is chosen.
    if (m_iconPath.isEmpty()) {
        // Once a typed name matches an icon file, that file is kept as the chosen icon and later
        // typing no longer searches. A name with no match shows the standard image.
        const QString found = groupIconForName(m_context.systemFolder, m_name->text());
        if (found.isEmpty()) {
            showImage(QStringLiteral("group"));
        } else {
            m_iconPath = found;
            showIconFile(found);
        }
    }
    refreshApply();
}

void GroupDialog::showIconFile(const QString &file)
{
    m_shownIcon = file;
    m_icon->setPixmap(QIcon(file).pixmap(16, 16));
}

void GroupDialog::showImage(const QString &key)
{
    m_shownIcon = key;
    m_icon->setPixmap(m_images.icon(key).pixmap(16, 16));
}

void GroupDialog::refreshApply()
{
    // Before loading finishes there is no snapshot yet, so calls coming from the constructor's own
    // setText and setChecked are ignored.
    if (m_loaded)
        m_apply->setEnabled(groupApplyEnabled(m_snapshot, ChkCFG(), m_name->text()));
}

void GroupDialog::browseForIcon()
{
    // The chooser starts in the system group icon folder, or at the current icon's path once an
    // icon is set.
    const QString folder =
        m_iconPath.isEmpty() ? groupIconFolder(m_context.systemFolder) : m_iconPath;
    auto *chooser = new QFileDialog(this, QStringLiteral("Select Group Icon..."), folder,
                                    QStringLiteral("Icon Files (*.ico)"));
    chooser->setObjectName(QStringLiteral("iconChooser"));
    // open() returns at once. The choice arrives through fileSelected, and the chooser deletes
    // itself when closed, whether or not a file was picked.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    connect(chooser, &QFileDialog::fileSelected, this, &GroupDialog::takeIconFile);
    chooser->open();
}

void GroupDialog::takeIconFile(const QString &file)
{
    // The file stays where it is: the group names it there.
    if (Is_Valid_Icon(file)) {
        m_iconPath = file;
        showIconFile(file);
    } else {
        // A file that fails the icon check drops any earlier choice rather than keeping it, and
        // the standard image comes back.
        m_iconPath.clear();
        showImage(QStringLiteral("group"));
    }
    refreshApply();
}

void GroupDialog::resetIcon()
{
    m_iconPath.clear();
    showImage(QStringLiteral("group"));
    refreshApply();
}

void GroupDialog::apply()
{
    GroupEdits edits;
    edits.name = m_name->text();
    edits.iconPath = m_iconPath;
    edits.sorted = m_sort->isChecked();
    // A clock set in m_clock supplies the time, so the stamp can be fixed; otherwise the local
    // current time is used.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    // m_groupId is set only on the Edit path and stays empty in Add mode.
    m_savedGroupId = applyGroupEdits(m_news, m_mode, m_groupId, edits, now);
    accept();
}

bool GroupDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_name, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void GroupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RestoreWindowPosition(m_store, m_context, kWindowName, *this);
}

void GroupDialog::done(int result)
{
    // Apply, Cancel, Escape and the close button all end in done, so the position is saved
    // whichever way the dialog closes.
    SaveWindowPosition(m_store, m_context, kWindowName, *this);
    QDialog::done(result);
}

} // namespace brindle
