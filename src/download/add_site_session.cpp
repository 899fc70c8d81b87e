/*
 * Checks a feed address by queueing two downloads into a folder named after the address's SiteId,
 * the favicon first and then the feed, and turning the feed it read into a subscription on "Add
 * Site". A QueueTick hands the queue to the session's single download control one entry at a time,
 * and the control's events come back to the onProgress, onCanceled, onComplete and onError
 * handlers. Commands and handlers open a StateBatch, so nested calls share one counter and only
 * the outermost batch lets publish() compare m_state with m_published and emit stateChanged.
 * m_readSiteId, m_readAddress and m_channel keep what the last successful read produced, apart
 * from what the dialog shows, and addSite() builds the subscription from them. m_madeFolder keeps
 * a folder this session created, and it is removed when the check fails, when a new check starts
 * or when the session is destroyed, unless addSite() hands it to the subscription.
 */
#include "download/add_site_session.h"

#include "core/activity_log.h"
#include "core/file_helpers.h"
#include "core/number_helpers.h"
#include "core/subscription_store.h"
#include "core/text_helpers.h"
#include "download/queue_tick.h"
#include "feed/feed_address.h"
#include "feed/feed_discovery.h"
#include "feed/feed_merge.h"
#include "feed/feed_scanner.h"
#include "feed/icon_check.h"
#include "feed/news_tree_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

#include <tuple>
#include <utility>

namespace brindle {

using namespace Qt::StringLiterals;

namespace {

// The queue entry's action, set as the control's tag when its download starts and read back from
// Tag() in the event handlers to choose what to do with the result.
const QString kFeed = u"RSS"_s;
const QString kFavicon = u"ICO"_s;
const QString kLinksList = u"RSS-LIST"_s;
const QString kProblemTitle = u"Problem downloading..."_s;
const QString kFaviconFileName = u"favicon.ico"_s;

} // namespace

// Every field of AddSiteState must be listed in this tie: a change to a field left out would not
// make publish() emit.
bool operator==(const AddSiteState &a, const AddSiteState &b)
{
    const auto fields = [](const AddSiteState &s) {
        return std::tie(s.busy, s.address, s.checkEnabled, s.cancelEnabled, s.browseEnabled,
                        s.resetEnabled, s.groupEnabled, s.addSiteEnabled, s.channelTitle,
                        s.channelLink, s.channelDescription, s.iconFile, s.groupId,
                        s.progressMaximum, s.progressValue);
    };
    return fields(a) == fields(b);
}

// Example: check() raises the depth to 1, and the Clear_Site_Display() it reaches raises it to 2
// and drops it back to 1 without publishing. check()'s own batch then drops it to 0 and publishes
// once.
class AddSiteSession::StateBatch
{
public:
    explicit StateBatch(AddSiteSession &session) : m_session(session) { ++m_session.m_batchDepth; }
    ~StateBatch()
    {
        if (--m_session.m_batchDepth == 0)
            m_session.publish();
    }
    StateBatch(const StateBatch &) = delete;
    StateBatch &operator=(const StateBatch &) = delete;

private:
    AddSiteSession &m_session;
};

AddSiteSession::AddSiteSession(NewsTreeController &news, ActivityLog &log,
                               AddSiteMessages *messages, int queueTickMs, QObject *parent)
    : QObject(parent), m_news(news), m_log(log), m_messages(messages), m_control(messages)
{
    // While switched on, the tick calls Check_SiteDL_Queue() every queueTickMs.
    m_queueTick = new QueueTick(
        queueTickMs, [this] { Check_SiteDL_Queue(); }, this);
    connect(&m_control, &bkDLControl::DLProgress, this, &AddSiteSession::onProgress);
    connect(&m_control, &bkDLControl::DLCanceled, this, &AddSiteSession::onCanceled);
    connect(&m_control, &bkDLControl::DLComplete, this, &AddSiteSession::onComplete);
    connect(&m_control, &bkDLControl::DLError, this, &AddSiteSession::onError);

    // QList::value gives a default-constructed choice when no group is offered, and its groupId is
    // taken as it is.
    m_state.groupId = groupChoices().value(0).groupId;
    Clear_Site_Display();
    // Marks the starting state as already sent, so the first stateChanged comes with the first
    // real change.
    m_published = m_state;
}

AddSiteSession::~AddSiteSession()
{
    // A download still running is stopped first, without telling anyone (the dialog that
    // follows stateChanged may be going away too), so that nothing writes into the folder.
    const QSignalBlocker silent(m_control);
    m_control.CancelDownload();
    discardCheckedFolder();
}

void AddSiteSession::discardCheckedFolder()
{
    // Only a folder this session made: everything in it is the check's own downloads.
    if (!m_madeFolder.isEmpty())
        QDir(std::exchange(m_madeFolder, QString())).removeRecursively();
}

QList<GroupChoice> AddSiteSession::groupChoices() const
{
    return listGroupChoices(m_news.subscriptions(), m_news.hooks().images);
}

QString AddSiteSession::addressHelpText(const QString &address)
{
    if (address.isEmpty()) {
        return u"Enter the full URL address of the RSS file. For example '"_s +
               kExampleFeedAddress + u"'."_s;
    }
    return u"When you have entered the correct URL click the 'Check' button to verify the "
           u"address"_s;
}

QString AddSiteSession::iconBrowseFolder() const
{
    if (!m_state.iconFile.isEmpty())
        return m_state.iconFile;
    return m_news.context().systemFolder + u"Subscription Icons"_s;
}

void AddSiteSession::setAddress(const QString &address)
{
    StateBatch batch(*this);
    m_state.address = address;
    // A title taken from a popular link belongs to the address it came with, so typing drops it.
    m_userTitle.clear();
    m_state.checkEnabled = !address.isEmpty();
}

void AddSiteSession::setUserTitle(const QString &title)
{
    m_userTitle = title;
}

void AddSiteSession::setGroupId(const QString &groupId)
{
    StateBatch batch(*this);
    m_state.groupId = groupId;
}

void AddSiteSession::check()
{
    if (m_state.busy || m_state.address.isEmpty())
        return;
    StateBatch batch(*this);
    // Each check the user starts may follow one page to the feed it names.
    m_followedPage = false;
    checkAddress(normaliseFeedAddress(m_state.address));
}

void AddSiteSession::checkAddress(const QString &address)
{
    const AppContext &context = m_news.context();
    m_state.address = address;
    m_siteId = siteIdForAddress(m_state.address);
    const QString folder = context.customFolder + m_siteId;
    // What an earlier check made and nothing was added from goes before this one starts.
    discardCheckedFolder();
    // The folder is kept in m_madeFolder only when this call created it and the check goes ahead,
    // so a folder that was already there is never discarded.
    const bool madeFolder = CreateFolder(folder);

    SubscriptionStore &subscriptions = m_news.subscriptions();
    if (subscriptions.siteIds().contains(m_siteId)) {
        showMessage(AddSiteMessages::Icon::Warning, u"Subscription exists..."_s,
                    subscriptions.Site_Title(m_siteId) +
                        u"\r\n\r\nYou are already subscribed to this news list."_s);
        // The feed an earlier check read is no longer on offer: "Add Site" would add nothing.
        CLEAR_Channel_Values();
        Clear_Site_Display();
        return;
    }

    if (madeFolder)
        m_madeFolder = folder;
    m_state.busy = true;
    Clear_Site_Display();
    // Both entries save into the same folder, and the favicon's download runs before the feed's.
    m_queue.append({SiteRoot(m_state.address) + u"favicon.ico"_s, kFavicon, folder});
    m_queue.append({m_state.address, kFeed, folder});
    m_queueTick->switchOn();
    m_state.checkEnabled = false;
    // "Cancel" stays off while the check runs, until ReEnable_CheckButton() turns it back on.
    m_state.cancelEnabled = false;
}

void AddSiteSession::queueLinksListDownload(const QString &url, const QString &folder)
{
    m_queue.append({url, kLinksList, folder});
    m_queueTick->switchOn();
}

bool AddSiteSession::isQueueTimerOn() const
{
    return m_queueTick->isOn();
}

void AddSiteSession::Check_SiteDL_Queue()
{
    // Only one download runs at a time: ticks that come while one is active do nothing.
    if (m_control.DownloadActive())
        return;
    StateBatch batch(*this);
    // An empty queue ends the check and gives the buttons back.
    if (m_queue.isEmpty()) {
        m_queueTick->switchOff();
        ReEnable_CheckButton();
        return;
    }
    // Taken off before starting: a start that fails at once reports through the control's
    // events, whose handlers may empty the queue.
    const AddSiteQueueEntry entry = m_queue.takeFirst();
    m_control.setFileURL(entry.downloadUrl);
    m_control.setSaveFilePath(entry.localPath);
    m_control.setTag(entry.action);
    // A redirect names the file it is saved as: it must never take what the folder holds
    // already (custom.ini, templates, a logo) with it. Only the check's own products, the feed
    // file and the favicon, are replaced; any other name taken gets a fresh one beside it.
    m_control.setKeepExistingFiles(true);
    // A links-list entry leaves this name empty, so it may replace no file at all.
    QString replaceable;
    if (entry.action == kFeed)
        replaceable = QFileInfo(m_news.subscriptions().newsFile(m_siteId)).fileName();
    else if (entry.action == kFavicon)
        replaceable = kFaviconFileName;
    m_control.setReplaceableFileName(replaceable);
    m_queueTick->beginDownload(m_control);
}

void AddSiteSession::onProgress(float, qint32 bytesRead, qint32 totalBytes)
{
    StateBatch batch(*this);
    // The byte counts go through progressBarValues(), which gives the bar's maximum and value.
    const ProgressBarValues bar = progressBarValues(bytesRead, totalBytes);
    m_state.progressMaximum = bar.maximum;
    m_state.progressValue = bar.value;
}

void AddSiteSession::onCanceled()
{
    StateBatch batch(*this);
    m_state.progressValue = 0;
    m_queueTick->downloadEnded();
}

void AddSiteSession::onComplete(qint32 bytes)
{
    StateBatch batch(*this);
    m_state.progressValue = 0;
    // A download of zero bytes reads nothing: the entry just ends.
    if (bytes > 0) {
        const QString tag = m_control.Tag();
        if (tag == kFeed)
            Read_RSS_Details(m_control.SaveFileName());
        else if (tag == kFavicon)
            Read_ICO_Details(m_control.SaveFileName());
        else if (tag == kLinksList)
            emit linksListDownloaded(m_control.SaveFileName());
    }
    m_queueTick->downloadEnded();
}

void AddSiteSession::onError(qint32 e, const QString &error)
{
    StateBatch batch(*this);
    m_state.progressValue = 0;
    const QString tag = m_control.Tag();
    // Only a failed feed ends the whole check. A failed favicon just leaves the standard image,
    // and a failed links list is only logged.
    if (tag == kFeed) {
        failFeed(e);
    } else if (tag == kFavicon) {
        m_state.iconFile.clear();
    } else if (tag == kLinksList) {
        m_log.add(u"RSS Links List download failed. Error code: "_s + QString::number(e) +
                      u" : "_s + error,
                  LogError);
    }
    m_control.setTag(QString());
}

void AddSiteSession::failFeed(qint32 e)
{
    // Clears the queue, cancels the download, clears the display and the feed read, and gives the
    // buttons back.
    stopDownload();
    discardCheckedFolder();
    // Redirects are followed, so a redirect (code 2) never ends up here.
    showMessage(AddSiteMessages::Icon::Error, kProblemTitle,
                u"Unable to download a valid RSS news feed file.\r\nPlease check you have "
                u"entered the address correctly and that the site or the news feed is currently "
                u"live.\r\n\r\nThe server returned error: "_s +
                    downloadErrorKind(e));
}

void AddSiteSession::Read_RSS_Details(const QString &s_FileName)
{
    StateBatch batch(*this);
    // Takes the downloaded file as the site's news file and returns its text, together with
    // whether it could be stored.
    const AdoptedFeed adopted =
        adoptDownloadedFeed(s_FileName, m_news.subscriptions().newsFile(m_siteId), m_state.address);
    // A feed file the disk refused would be added without a single item: a failed save.
    if (!adopted.stored) {
        failFeed(FileSaveError);
        return;
    }
    const QString &fileText = adopted.text;

    const QString text = Decode_Feed_Text(fileText);
    if (!Has_Items(text)) {
        // A page without items may name a feed. If it does, that feed is checked and this result
        // is dropped.
        if (followFeedNamedBy(fileText))
            return;
        // Nothing more is fetched for an address that gave no feed.
        m_queue.clear();
        reportNotAFeed(fileText);
        discardCheckedFolder();
        return;
    }
    m_channel = Read_Channel_Details(Feed_Header(text).toString());
    // addSite() uses these, not the address box, so editing the box after a check does not change
    // what gets added.
    m_readSiteId = m_siteId;
    m_readAddress = m_state.address;
    m_state.channelTitle = m_channel[ChannelDetails::Title];
    m_state.channelLink = m_channel[ChannelDetails::Link];
    m_state.channelDescription = m_channel[ChannelDetails::Description];
}

bool AddSiteSession::followFeedNamedBy(const QString &pageText)
{
    // One step only: a page found on a page is not followed further.
    const QString found =
        m_followedPage ? QString() : discoveredFeedAddress(pageText, m_state.address);
    if (found.isEmpty())
        return false;
    m_followedPage = true;
    m_log.add(u"Found the feed "_s + found + u" on the page "_s + m_state.address, LogInformation);
    // The address box shows the feed that is checked now.
    checkAddress(normaliseFeedAddress(found));
    return true;
}

void AddSiteSession::reportNotAFeed(const QString &feedText)
{
    const AppContext &context = m_news.context();
    const QString errorFile = context.programFolder + u"/error.txt"_s;
    // The raw text is saved with a header naming the program, its version and the address with any
    // password taken out, so the user can send it in.
    WriteTextFile(errorFile, u"<!-- "_s + context.programName + u' ' + context.versionText +
                                 u" - Error Detected -->\r\n<!-- Email this file to: "_s +
                                 kSupportAddress + u" -->\r\n<!-- Site URL: "_s +
                                 addressWithoutPassword(m_state.address) +
                                 u" -->\r\n<!-- Reason: not a feed -->\r\n"_s + feedText);
    showMessage(AddSiteMessages::Icon::Error, kProblemTitle,
                u"The file retrived does not appear to be in a valid RSS format.\r\n\r\nPlease "
                u"check you have entered the address correctly.\r\nThe file has been saved as "_s +
                    errorFile +
                    u".\r\n\r\nPlease check the format and if appears to be correct email the "
                    u"file to\r\n"_s +
                    kSupportAddress + u" so a possible error in "_s + context.programName +
                    u" may be rectified."_s);
}

void AddSiteSession::Read_ICO_Details(const QString &s_FileName)
{
    StateBatch batch(*this);
    // An invalid icon empties iconFile, and the dialog then shows the standard "site" image.
    m_state.iconFile = Is_Valid_Icon(s_FileName) ? s_FileName : QString();
}

void AddSiteSession::ReEnable_CheckButton()
{
    // Called from handlers while the queue still runs, it waits until no download is active.
    if (m_control.DownloadActive())
        return;
    StateBatch batch(*this);
    m_queueTick->switchOff();
    m_state.busy = false;
    m_state.checkEnabled = !m_state.address.isEmpty();
    m_state.cancelEnabled = true;
    // Browse, Reset, the group box and Add Site come back only when a feed title was read.
    const bool feedRead = !m_state.channelTitle.isEmpty();
    m_state.browseEnabled = feedRead;
    m_state.resetEnabled = feedRead;
    m_state.groupEnabled = feedRead;
    m_state.addSiteEnabled = feedRead;
}

void AddSiteSession::stopDownload()
{
    StateBatch batch(*this);
    m_queueTick->switchOff();
    m_queue.clear();
    m_control.CancelDownload();
    Clear_Site_Display();
    CLEAR_Channel_Values();
    ReEnable_CheckButton();
}

void AddSiteSession::Clear_Site_Display()
{
    StateBatch batch(*this);
    m_state.groupEnabled = false;
    m_state.channelTitle.clear();
    m_state.channelLink.clear();
    m_state.channelDescription.clear();
    m_state.browseEnabled = false;
    m_state.resetEnabled = false;
    m_state.addSiteEnabled = false;
    m_state.cancelEnabled = true;
    m_state.iconFile.clear();
}

void AddSiteSession::CLEAR_Channel_Values()
{
    m_channel = ChannelDetails();
    m_readSiteId.clear();
    m_readAddress.clear();
}

void AddSiteSession::resetIcon()
{
    StateBatch batch(*this);
    m_state.iconFile.clear();
}

QString AddSiteSession::addSite()
{
    // Both the button state and a feed read are needed, so a call made from outside the dialog
    // adds nothing without a successful check.
    if (!m_state.addSiteEnabled || m_readSiteId.isEmpty())
        return QString();
    StateBatch batch(*this);
    NewSubscription subscription;
    subscription.siteId = m_readSiteId;
    subscription.address = m_readAddress;
    subscription.iconFile = m_state.iconFile;
    subscription.groupId = m_state.groupId;
    subscription.userTitle = m_userTitle;
    subscription.channel = m_channel;
    {
        StoreBatch storeBatch(m_news.subscriptions().store(), m_news.context().hive);
        m_news.subscriptions().createSubscription(subscription);
        // If the store cannot commit, the session returns "" before anything is listed or cleared,
        // so the feed read stays for another try.
        if (!storeBatch.commit())
            return QString();
    }
    // The folder is the subscription's now.
    if (m_madeFolder == m_news.context().customFolder + subscription.siteId)
        m_madeFolder.clear();
    ADD_Site_To_List(subscription.siteId);
    // The feed is used up: another "Add Site" must not list it twice.
    CLEAR_Channel_Values();
    Clear_Site_Display();
    return subscription.siteId;
}

void AddSiteSession::ADD_Site_To_List(const QString &siteId)
{
    m_news.ADD_Site_Node(siteId);
    // Fills the new node from the feed file saved by the check.
    MERGE_News_File(m_news, m_news.subscriptions().newsFile(siteId), siteId, false);
    m_news.UPDATE_Site_Title(siteId, false, true);
    NewsTree &tree = m_news.tree();
    // The new subscription is expanded, and so is its group when it has one, so the user sees it
    // straight away.
    if (NewsNode *node = tree.subscription(siteId)) {
        tree.setExpanded(node, true);
        if (node->parent())
            tree.setExpanded(node->parent(), true);
    }
}

void AddSiteSession::showMessage(AddSiteMessages::Icon icon, const QString &title,
                                 const QString &text)
{
    // The window shows what led to the message before the box takes over.
    publish();
    // With no sink the message is dropped, but the state has still been published.
    if (m_messages)
        m_messages->showMessage(icon, title, text);
}

void AddSiteSession::publish()
{
    // Emits nothing when the state is unchanged, so nested batches and repeated handlers send no
    // duplicate signals.
    if (m_state == m_published)
        return;
    m_published = m_state;
    emit stateChanged(m_state);
}

} // namespace brindle
