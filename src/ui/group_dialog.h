#pragma once

#include "feed/group_properties.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brindle {

class ImageList;
class NewsTreeController;
class PointerHelp;
class SettingsStore;
struct AppContext;

// "Group Control...": makes a new group (add mode) or edits the selected one (edit mode): its
// name, its icon and whether its subscriptions are sorted. Only Apply writes the store.
class GroupDialog : public QDialog
{
    Q_OBJECT
public:
    // Everything passed must outlive the dialog. In edit mode the group is the tree's selected
    // node. frameCaption: "Add Group Name" or "Edit Group Name".
    GroupDialog(SettingsStore &store, AppContext &context, NewsTreeController &news,
                const ImageList &images, GroupDialogMode mode, const QString &frameCaption,
                QWidget *parent = nullptr);

    // The change text of the values shown now.
    QString ChkCFG() const;
    // The group Apply wrote ("" before that).
    const QString &savedGroupId() const { return m_savedGroupId; }
    // The moment add mode takes its identifier from; now when not set (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    QGroupBox *frame() const { return m_frame; }
    QLineEdit *nameBox() const { return m_name; }
    QLabel *iconPicture() const { return m_icon; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *resetButton() const { return m_reset; }
    QCheckBox *sortBox() const { return m_sort; }
    QLabel *helpLabel() const { return m_help; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    const QString &iconPath() const { return m_iconPath; }
    // What the icon picture shows: an icon file, an image key of the image list ("group").
    const QString &shownIcon() const { return m_shownIcon; }

    void browseForIcon();
    void takeIconFile(const QString &file);
    void resetIcon();
    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void nameEdited();
    void showIconFile(const QString &file);
    void showImage(const QString &key);
    void refreshApply();

    SettingsStore &m_store;
    AppContext &m_context;
    NewsTreeController &m_news;
    const ImageList &m_images;
    GroupDialogMode m_mode;
    QString m_groupId;
    PointerHelp *m_pointerHelp;
    std::function<QDateTime()> m_clock;
    QString m_iconPath;
    QString m_shownIcon;
    QString m_snapshot;
    QString m_savedGroupId;
    bool m_loaded = false;

    QGroupBox *m_frame = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_icon = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_reset = nullptr;
    QCheckBox *m_sort = nullptr;
    QLabel *m_help = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace brindle
