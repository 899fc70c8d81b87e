#pragma once

#include "download/add_site_session.h"
#include "extras/popular_links.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace brindle {

class ImageList;
class PointerHelp;
class SettingsStore;
struct AppContext;

// "Add New Subscription...": the subscription page shows an AddSiteSession, the popular links
// page shows PopularLinks. The window only shows what they hold and passes the user's commands
// on.
class AddSiteDialog : public QDialog
{
    Q_OBJECT
public:
    // Everything passed must outlive the dialog. messages: where the message boxes go; null
    // shows them as modal message boxes.
    AddSiteDialog(SettingsStore &store, AppContext &context, NewsTreeController &news,
                  ActivityLog &log, const ImageList &images, AddSiteMessages *messages = nullptr,
                  QWidget *parent = nullptr);
    ~AddSiteDialog() override;

    AddSiteSession &session() { return *m_session; }
    // The SiteId of the subscription "Add Site" created, "" when none was.
    QString addedSiteId() const { return m_addedSiteId; }

    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *addressBox() const { return m_address; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *addSiteButton() const { return m_addSite; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *resetButton() const { return m_reset; }
    QComboBox *groupBox() const { return m_group; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *channelLabel(int index) const { return m_channel[index]; }
    QLabel *helpLabel() const { return m_help; }
    // The icon the subscription will get: its file, or "site" for the standard image.
    QString shownIcon() const { return m_shownIcon; }

    QGroupBox *linksFrame() const { return m_linksFrame; }
    QComboBox *topicList() const { return m_topics; }
    QComboBox *feedList() const { return m_feeds; }
    QCheckBox *filterBox() const { return m_filter; }
    QPushButton *checkLinkButton() const { return m_checkLink; }
    QPushButton *updateListButton() const { return m_updateList; }

    // The commands, as the buttons run them.
    void checkAddress();
    void addSite();
    void checkLink();
    void updateLinkList();
    void browseForIcon();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildSubscriptionPage(QWidget *page);
    void buildLinksPage(QWidget *page);
    void fillGroups();
    void applyState(const AddSiteState &state);
    void setUpLinks();
    void applyLinksPage();
    void topicPicked();
    void tabChanged(int index);
    // A button with its name, caption and help text.
    QPushButton *button(const QString &name, const QString &caption, const QString &help);
    void setHelp(const QString &text);
    void setHelpFor(QWidget *widget, const QString &text);

    SettingsStore &m_store;
    AppContext &m_context;
    const ImageList &m_images;
    std::unique_ptr<AddSiteMessages> m_boxMessages;
    std::unique_ptr<AddSiteSession> m_session;
    PopularLinks m_links;
    PopularLinksPage m_linksPage;
    // Set when a link was taken: the links page is set up again when it is shown next.
    bool m_linksPageStale = false;
    QString m_addedSiteId;
    QString m_shownIcon;
    bool m_busyCursor = false;
    PointerHelp *m_pointerHelp;

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_check = nullptr;
    QLabel *m_channel[3] = {};
    QLabel *m_icon = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_reset = nullptr;
    QComboBox *m_group = nullptr;
    QLabel *m_help = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_addSite = nullptr;

    QGroupBox *m_linksFrame = nullptr;
    QComboBox *m_topics = nullptr;
    QComboBox *m_feeds = nullptr;
    QCheckBox *m_filter = nullptr;
    QPushButton *m_checkLink = nullptr;
    QPushButton *m_updateList = nullptr;
};

} // namespace brindle
