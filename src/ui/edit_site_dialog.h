#pragma once

#include "feed/subscription_properties.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace brindle {

class ImageList;
class NewsTreeController;
class PageViewWidget;
class PointerHelp;
class QuestionAsker;
class SettingsStore;
class ThreeStateBox;
class TitlePanelWidget;
struct AppContext;

// "Subscription Properties For ...": the options, interval, display name, icon and group of one
// subscription, a preview of its custom display and the header of its last feed. Apply (or Yes
// to Cancel's question) saves through SubscriptionProperties; nothing else writes the store.
class EditSiteDialog : public QDialog
{
    Q_OBJECT
public:
    // Everything passed must outlive the dialog. asker: where Cancel's question goes; without
    // one it is a message box over this dialog.
    EditSiteDialog(SettingsStore &store, AppContext &context, NewsTreeController &news,
                   const ImageList &images, const QString &siteId, QuestionAsker *asker = nullptr,
                   QWidget *parent = nullptr);
    ~EditSiteDialog() override;

    const SubscriptionProperties &properties() const { return m_properties; }
    // The change text of the values shown now.
    QString Cfg_List() const;

    QTabWidget *tabs() const { return m_tabs; }
    QGroupBox *optionsFrame() const { return m_optionsFrame; }
    ThreeStateBox *optionBox(int index) const { return m_options[std::size_t(index)]; }
    QLineEdit *intervalBox() const { return m_interval; }
    QScrollBar *intervalBar() const { return m_intervalBar; }
    QLabel *channelTitleLabel() const { return m_channelTitle; }
    QLineEdit *userTitleBox() const { return m_userTitle; }
    QLabel *iconPicture() const { return m_icon; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *resetButton() const { return m_reset; }
    QComboBox *groupBox() const { return m_group; }
    TitlePanelWidget *previewPanel() const { return m_previewPanel; }
    PageViewWidget *previewView() const { return m_previewView; }
    // The header's title, link and last build date (0, 1, 3); 2 is the description box.
    QLineEdit *headerBox(int index) const { return m_header[std::size_t(index)]; }
    QPlainTextEdit *descriptionBox() const { return m_description; }
    QLabel *helpLabel() const { return m_help; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The icon path held for the subscription ("" for the standard image).
    const QString &iconPath() const { return m_iconPath; }
    // What the icon picture shows: the icon file, or "site".
    const QString &shownIcon() const { return m_shownIcon; }

    // The commands, as the buttons run them.
    void browseForIcon();
    void takeIconFile(const QString &file);
    void resetIcon();
    void apply();
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    // Escape is Cancel, question included; the window's close button still closes unasked.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildPropertiesPage();
    QWidget *buildPreviewPage();
    QWidget *buildHeaderPage();
    void fillGroups();
    void LOAD_Custom_Display();
    void Read_Settings();
    void setIntervalState(int state);
    void intervalEdited(const QString &text);
    void showIcon(const QString &file);
    void updatePreviewTitle();
    void refreshApply();
    void Save_Settings();
    QString selectedGroupName() const;

    SettingsStore &m_store;
    AppContext &m_context;
    const ImageList &m_images;
    SubscriptionProperties m_properties;
    std::unique_ptr<QuestionAsker> m_boxAsker;
    QuestionAsker &m_asker;
    PointerHelp *m_pointerHelp;
    QString m_displayName;
    QString m_iconPath;
    QString m_shownIcon;
    QString m_snapshot;
    bool m_loaded = false;

    QTabWidget *m_tabs = nullptr;
    QGroupBox *m_optionsFrame = nullptr;
    std::array<ThreeStateBox *, subscriptionOptionCount> m_options{};
    QLineEdit *m_interval = nullptr;
    QScrollBar *m_intervalBar = nullptr;
    QLabel *m_channelTitle = nullptr;
    QLineEdit *m_userTitle = nullptr;
    QLabel *m_icon = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_reset = nullptr;
    QComboBox *m_group = nullptr;
    TitlePanelWidget *m_previewPanel = nullptr;
    PageViewWidget *m_previewView = nullptr;
    std::array<QLineEdit *, 4> m_header{};
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_help = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace brindle
