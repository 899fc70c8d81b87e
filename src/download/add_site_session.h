#pragma once

#include "core/channel_details.h"
#include "core/desktop_hooks.h"
#include "download/download_control.h"
#include "feed/group_choices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

namespace brindle {

class ActivityLog;
class NewsTreeController;
class QueueTick;

// The example address shown in the address box's help text.
inline constexpr QStringView kExampleFeedAddress = u"http://brindle.example.net/news.xml";

// The add dialog's message boxes: the window shows them modally, the command-line tool prints
// them. Texts break their lines with CR LF.
class AddSiteMessages : public MessageBoxSink
{
public:
    enum class Icon
    {
        Warning,
        Error,
        Information
    };
    virtual void showMessage(Icon icon, const QString &title, const QString &text) = 0;
    // The download control's own error box goes the same way.
    void critical(const QString &title, const QString &text) override
    {
        showMessage(Icon::Error, title, text);
    }
};

// Everything the add dialog shows of the subscription page, its progress bar included.
struct AddSiteState
{
    // Hourglass pointer, "Stop Download" and the progress bar shown, the address box disabled.
    bool busy = false;
    QString address; // the address box
    bool checkEnabled = false;
    bool cancelEnabled = true;
    bool browseEnabled = false;
    bool resetEnabled = false;
    bool groupEnabled = false;
    bool addSiteEnabled = false;
    QString channelTitle;
    QString channelLink;
    QString channelDescription;
    // The subscription's icon file, also the hidden icon box: "" shows the standard "site" image.
    QString iconFile;
    // The key of the group selected in the group box.
    QString groupId;
    int progressMaximum = 1;
    int progressValue = 0;
};
bool operator==(const AddSiteState &a, const AddSiteState &b);
inline bool operator!=(const AddSiteState &a, const AddSiteState &b)
{
    return !(a == b);
}

// One entry of the dialog's own download queue.
struct AddSiteQueueEntry
{
    QString downloadUrl;
    QString action; // "RSS", "ICO" or "RSS-LIST"
    QString localPath;
};

// The engine of the add-subscription dialog: checks a feed address by downloading the feed and
// the site's favicon through a download control and queue of its own, holds the feed it read,
// and creates the subscription from it. The dialog (or the command-line tool) follows
// stateChanged() and answers the user's commands by calling the methods below.
class AddSiteSession : public QObject
{
    Q_OBJECT
public:
    // queueTickMs: how often the queue is looked at while it runs (the window uses 200 ms, a run
    // nobody watches 0). messages may be null: nothing is shown then.
    AddSiteSession(NewsTreeController &news, ActivityLog &log, AddSiteMessages *messages,
                   int queueTickMs = 200, QObject *parent = nullptr);
    ~AddSiteSession() override;

    const AddSiteState &state() const { return m_state; }
    // The groups offered, in list order, nameless ones left out. The first one is selected when
    // the session starts.
    QList<GroupChoice> groupChoices() const;
    // The help text of the address box and of "Check".
    static QString addressHelpText(const QString &address);
    // Where "Browse" opens its file dialog.
    QString iconBrowseFolder() const;

    // Typing into the address box: clears the user title; "Check" follows the box.
    void setAddress(const QString &address);
    // The title taken from a popular link; the subscription's "USER Title".
    void setUserTitle(const QString &title);
    QString userTitle() const { return m_userTitle; }
    void setGroupId(const QString &groupId);

    // "Check": normalises the address and checks it (ignored while busy or with an empty box).
    void check();
    // "Stop Download".
    void stopDownload();
    // "Reset": back to the standard icon.
    void resetIcon();
    // "Add Site": creates the subscription from the feed read by the last check and lists it in
    // the tree. Returns its SiteId, or "" when no feed was read or the store could not keep the
    // subscription (nothing is listed then, and the feed read stays for another try). A
    // subscription kept whose items the store could not keep is listed and returned: its items
    // come with its next update (the store's failure handler has told of it).
    QString addSite();

    // The popular links page's list download: queued behind whatever is queued, and the queue
    // started. linksListDownloaded() delivers the file.
    void queueLinksListDownload(const QString &url, const QString &folder);

    void Check_SiteDL_Queue();
    void Read_RSS_Details(const QString &s_FileName);
    // After the favicon download and after "Browse".
    void Read_ICO_Details(const QString &s_FileName);
    void ReEnable_CheckButton();
    void Clear_Site_Display();
    void CLEAR_Channel_Values();

    // The SiteId of the last check, and what the last successful check read.
    QString checkedSiteId() const { return m_siteId; }
    const ChannelDetails &readChannel() const { return m_channel; }

    const QList<AddSiteQueueEntry> &queue() const { return m_queue; }
    bool isQueueTimerOn() const;
    bkDLControl &downloadControl() { return m_control; }

signals:
    void stateChanged(const brindle::AddSiteState &state);
    // A popular links file arrived; it is still there while the signal runs.
    void linksListDownloaded(const QString &fileName);

private:
    // Holds stateChanged() back until the outermost command or event handler is done.
    class StateBatch;

    void onProgress(float percent, qint32 bytesRead, qint32 totalBytes);
    void onCanceled();
    void onComplete(qint32 bytes);
    void onError(qint32 e, const QString &error);
    void failFeed(qint32 e);
    // Checks the address as it stands (normalised): a new SiteId, its folder, the downloads.
    void checkAddress(const QString &address);
    // A page that names a feed: that feed is checked instead, the address box showing it.
    bool followFeedNamedBy(const QString &pageText);
    void reportNotAFeed(const QString &feedText);
    void ADD_Site_To_List(const QString &siteId);
    // Removes the subscription folder the last check made, unless a subscription took it.
    void discardCheckedFolder();
    void showMessage(AddSiteMessages::Icon icon, const QString &title, const QString &text);
    // Sends stateChanged() when the state differs from what was sent last.
    void publish();

    NewsTreeController &m_news;
    ActivityLog &m_log;
    AddSiteMessages *m_messages;
    bkDLControl m_control;
    QList<AddSiteQueueEntry> m_queue;
    QueueTick *m_queueTick = nullptr;
    AddSiteState m_state;
    AddSiteState m_published;
    int m_batchDepth = 0;
    QString m_userTitle;
    QString m_siteId;
    // The folder the last check made (it was not there before), until "Add Site" keeps it.
    QString m_madeFolder;
    QString m_readSiteId;
    QString m_readAddress;
    ChannelDetails m_channel;
    bool m_followedPage = false; // the running check follows the feed a page named
};

} // namespace brindle
