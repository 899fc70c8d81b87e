#include "download/update_scheduler.h"

#include "core/activity_log.h"
#include "core/app_context.h"
#include "core/file_helpers.h"
#include "core/number_helpers.h"
#include "core/options.h"
#include "core/text_helpers.h"
#include "download/download_control.h"
#include "download/extras_handler.h"
#include "download/queue_tick.h"
#include "feed/feed_merge_job.h"
#include "feed/news_tree_controller.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace brindle {
namespace {

const QString kErrorCount = QStringLiteral("Error Count");

// The activity log names the transfer failure "Unknown", where messages say "Unknown Error".
QString failureKind(qint32 code)
{
    return code == UnknownDownloadError ? QStringLiteral("Unknown") : downloadErrorKind(code);
}

// The most a custom-content package (up to 64 MiB) may take in all; a feed has the download
// control's own limit.
constexpr std::chrono::milliseconds kPackageTimeLimit{30 * 60 * 1000};

// 5, 10, ..., 100 failures in a row, and every one after the hundredth.
bool failureWorthAnAlert(qint32 count)
{
    return count > 100 || (count > 0 && count % 5 == 0);
}

} // namespace

UpdateScheduler::UpdateScheduler(NewsTreeController &news, ActivityLog &log, bkDLControl &control,
                                 DesktopHooks hooks, ExtrasHandler *extras, int queueTickMs,
                                 QObject *parent)
    : QObject(parent), m_news(news), m_log(log), m_hooks(hooks), m_extras(extras),
      m_slots(control, this, [this](bkDLControl &each) { wire(each); }),
      m_clock([] { return QDateTime::currentDateTime(); }), m_locale(QLocale::system())
{
    m_minuteTimer.setInterval(news.context().downloadTickMs);
    connect(&m_minuteTimer, &QTimer::timeout, this, &UpdateScheduler::UPDATE_Timer);
    m_queueTick = new QueueTick(
        queueTickMs, [this] { Check_Download_Queue(); }, this);
}

void UpdateScheduler::wire(bkDLControl &control)
{
    bkDLControl *each = &control;
    connect(each, &bkDLControl::DLComplete, this,
            [this, each](qint32 bytes) { onComplete(*each, bytes); });
    connect(each, &bkDLControl::DLError, this, [this, each](qint32 code) { onError(*each, code); });
    connect(each, &bkDLControl::DLNotModified, this, [this, each] { onNotModified(*each); });
    connect(each, &bkDLControl::DLProgress, this, &UpdateScheduler::onProgress);
    connect(each, &bkDLControl::DLCanceled, this, [this, each] {
        emit downloadProgress(1, 0);
        downloadEnded(*each);
    });
}

int UpdateScheduler::downloadsAtOnce() const
{
    if (m_downloadsAtOnce > 0)
        return m_downloadsAtOnce;
    return Options(m_news.subscriptions().store(), m_news.context()).downloadsAtOnce();
}

void UpdateScheduler::downloadEnded(bkDLControl &control)
{
    m_slots.release(control);
    m_queueTick->downloadEnded();
}

UpdateScheduler::~UpdateScheduler() = default;

void UpdateScheduler::setClock(Clock clock, QLocale locale)
{
    m_clock = std::move(clock);
    m_locale = std::move(locale);
}

void UpdateScheduler::start()
{
    m_minuteTimer.start();
}

QString UpdateScheduler::displayTitle(const QString &siteId) const
{
    if (const NewsNode *node = m_news.tree().subscription(siteId))
        return node->tag();
    return m_news.subscriptions().Site_Title(siteId);
}

QString UpdateScheduler::weekdayName() const
{
    return m_locale.toString(m_clock().date(), u"dddd");
}

void UpdateScheduler::QueueSubscriptionUpdate(const QString &siteId)
{
    // A subscription waiting already keeps its place; queued again behind it, it would be
    // fetched twice in a row and let the queue grow faster than one download at a time
    // works it off.
    if (isWaiting(DownloadAction::rss(), siteId))
        return;
    SubscriptionStore &subscriptions = m_news.subscriptions();
    const QString folder = m_news.context().customFolder + siteId;
    m_queue.append({subscriptions.siteValue(siteId, QStringLiteral("RSS URL")).toText(), siteId,
                    folder, displayTitle(siteId), DownloadAction::rss()});
}

void UpdateScheduler::QueueCustomContent(const QString &siteId)
{
    const AppContext &context = m_news.context();
    if (!context.webSpaceConfigured)
        return;
    m_queue.append({context.customContentBase + siteId + QStringLiteral(".rar.cc"), siteId,
                    context.customFolder, displayTitle(siteId), DownloadAction::custom()});
}

void UpdateScheduler::queueDownload(const DownloadEntry &entry)
{
    // One version check at a time: one waiting or running answers every later request.
    const bool versionCheck = entry.action == DownloadAction::versionCheck();
    if (versionCheck && (isWaiting(entry.action, entry.siteId) || m_slots.runsAction(entry.action)))
        return;
    m_queue.append(entry);
    switchQueueTimerOn();
}

bool UpdateScheduler::isWaiting(const QString &action, const QString &siteId) const
{
    const QList<DownloadEntry> &entries = m_queue.entries();
    return std::any_of(entries.cbegin(), entries.cend(), [&](const DownloadEntry &entry) {
        return entry.action == action && entry.siteId == siteId;
    });
}

void UpdateScheduler::requestCustomContent(const QStringList &siteIds)
{
    if (!m_news.context().webSpaceConfigured) {
        m_log.add(webSpaceUnsetText(), LogInformation);
        return;
    }
    const QString today = weekdayName();
    for (const QString &siteId : siteIds) {
        m_news.subscriptions().setSiteText(siteId, QStringLiteral("Custom Content Last Checked"),
                                           today);
        m_log.add(QStringLiteral("Adding 'Custom Content' request to download queue for ") +
                      displayTitle(siteId),
                  LogInformation);
        QueueCustomContent(siteId);
    }
    switchQueueTimerOn();
}

QStringList UpdateScheduler::subscriptionsWithoutCustomContent() const
{
    QStringList without;
    for (const QString &siteId : m_news.subscriptions().siteIds()) {
        if (!hasCustomContent(siteId))
            without << siteId;
    }
    return without;
}

bool UpdateScheduler::hasCustomContent(const QString &siteId) const
{
    return FileExists(m_news.context().customFolder + siteId + QStringLiteral("/custom.ini"));
}

void UpdateScheduler::UpdateAllSubscriptions()
{
    for (const QString &siteId : m_news.subscriptions().siteIds())
        QueueSubscriptionUpdate(siteId);
    switchQueueTimerOn();
}

void UpdateScheduler::ResetAllCountdowns()
{
    StoreBatch batch(m_news.subscriptions().store(), m_news.context().hive);
    for (const QString &siteId : m_news.subscriptions().siteIds())
        m_news.subscriptions().ResetCountdown(siteId, true);
}

void UpdateScheduler::switchQueueTimerOn()
{
    m_queueTick->switchOn();
}

bool UpdateScheduler::isQueueTimerOn() const
{
    return m_queueTick->isOn();
}

void UpdateScheduler::UPDATE_Timer()
{
    SubscriptionStore &subscriptions = m_news.subscriptions();
    const QString countdown = QStringLiteral("Minutes To Update");
    StoreBatch batch(subscriptions.store(), m_news.context().hive);
    for (const QString &siteId : subscriptions.siteIds()) {
        if (!subscriptionCheckInterval(subscriptions.store(), m_news.context(), siteId).active)
            continue;
        const qint32 left = subscriptions.siteValue(siteId, countdown).toNumber() - 1;
        if (left > 0) {
            subscriptions.setSiteNumber(siteId, countdown, left);
            continue;
        }
        QueueSubscriptionUpdate(siteId);
        switchQueueTimerOn();
        subscriptions.ResetCountdown(siteId, false);
        if (m_extras)
            m_extras->QUEUE_Version_Check();
    }
}

void UpdateScheduler::dailyCustomContentCheck(const DownloadEntry &entry)
{
    SubscriptionStore &subscriptions = m_news.subscriptions();
    const ThreeState daily = readSubscriptionSwitch(subscriptions.store(), m_news.context(),
                                                    entry.siteId, SubscriptionSwitch::DailyCcCheck);
    if (daily.effective <= 0 || !m_news.context().webSpaceConfigured)
        return;
    if (hasCustomContent(entry.siteId))
        return;
    const QString lastChecked = QStringLiteral("Custom Content Last Checked");
    const QString today = weekdayName();
    if (subscriptions.siteValue(entry.siteId, lastChecked).toText() == today)
        return;
    subscriptions.setSiteText(entry.siteId, lastChecked, today);
    m_log.add(QStringLiteral("Custom content not found for ") + entry.siteName +
                  QStringLiteral(". Adding 'Custom Content' request to download queue"),
              LogInformation);
    QueueCustomContent(entry.siteId);
}

void UpdateScheduler::Check_Download_Queue()
{
    m_slots.setCount(downloadsAtOnce());
    bkDLControl *control = m_slots.freeControl();
    if (!control)
        return;
    if (m_queue.isEmpty()) {
        // Drained only when the last download (and its merge) is over.
        if (m_slots.busyCount() > 0) {
            m_queueTick->rest();
            return;
        }
        m_queueTick->switchOff();
        emit queueDrained();
        return;
    }
    // At most one start a slot each tick, a start refused at once included.
    for (int tries = 0; tries < m_slots.count() && control && !m_queue.isEmpty(); ++tries) {
        const qsizetype index = nextStartable();
        if (index < 0) {
            m_queueTick->rest(); // every waiting host has its two downloads running
            return;
        }
        const QString action = m_queue.entries().at(index).action;
        if (action != DownloadAction::rss() && action != DownloadAction::custom() &&
            action != DownloadAction::versionCheck()) {
            m_queue.removeAt(index);
            return;
        }
        startEntry(*control, index);
        control = m_slots.freeControl();
    }
}

qsizetype UpdateScheduler::nextStartable() const
{
    const QList<DownloadEntry> &entries = m_queue.entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (m_slots.hostHasRoom(entries.at(i).downloadUrl))
            return i;
    }
    return -1;
}

void UpdateScheduler::startEntry(bkDLControl &control, qsizetype index)
{
    const DownloadEntry entry = m_queue.entries().at(index);
    if (entry.action == DownloadAction::rss()) {
        m_log.add(QStringLiteral("Downloading ") + entry.siteName, LogDownloadStarted);
        dailyCustomContentCheck(entry);
    } else if (entry.action == DownloadAction::custom()) {
        m_log.add(QStringLiteral("Downloading Custom Content for ") + entry.siteName,
                  LogDownloadStarted);
    } else {
        m_log.add(QStringLiteral("Checking for update..."), LogInformation);
    }
    control.setTag(entry.siteId);
    control.setFileURL(entry.downloadUrl);
    control.setSaveFilePath(entry.savePath);
    control.setAction(entry.action);
    control.setTimeLimit(entry.action == DownloadAction::custom() ? kPackageTimeLimit
                                                                  : bkDLControl::DefaultTimeLimit);
    // Only a subscription's feed is asked for conditionally, and it stays in memory until the
    // completion writes it as the feed file.
    const bool feed = entry.action == DownloadAction::rss();
    control.setKeepInMemory(feed);
    control.setRequestValidators(feed ? requestValidators(entry.siteId) : HttpValidators());
    // A redirect names the file it is saved as: it must never take a subscription's own files
    // (custom.ini, templates, logo, favicon.ico) with it. Only the feed file is the download's.
    control.setKeepExistingFiles(true);
    control.setReplaceableFileName(
        feed ? QFileInfo(m_news.subscriptions().newsFile(entry.siteId)).fileName() : QString());
    // Removed and the slot taken before starting: a start that fails at once reports through
    // the control's events, and the entry must be gone and the slot known by then.
    m_queue.removeAt(index);
    m_slots.occupy(control, entry.downloadUrl);
    if (!m_queueTick->beginDownload(control, m_slots.freeControl() == nullptr))
        m_slots.release(control);
}

void UpdateScheduler::onComplete(bkDLControl &control, qint32 bytes)
{
    emit downloadProgress(1, 0);
    if (bytes > 0) {
        const QString action = control.Action();
        if (action == DownloadAction::versionCheck()) {
            if (m_extras)
                m_extras->CHECK_Version_File(control.SaveFileName());
            else
                QFile::remove(control.SaveFileName());
        } else if (action == DownloadAction::custom()) {
            completeCustomContent(control, control.Tag());
        } else if (action == DownloadAction::rss()) {
            if (completeFeed(control, control.Tag()))
                return; // the download ends with the merge
        }
    }
    downloadEnded(control);
}

void UpdateScheduler::completeCustomContent(const bkDLControl &control, const QString &siteId)
{
    const QString package = control.SaveFileName();
    m_log.add(QStringLiteral("Successfully downloaded Custom Content for ") + displayTitle(siteId) +
                  QStringLiteral(" (") + SizeText(FileLength(package)) + u')',
              LogDownloadFinished);
    if (m_extras)
        m_extras->UNPACK_Archive(package, m_news.context().customFolder, QString());
    QFile::remove(package);
}

bool UpdateScheduler::completeFeed(bkDLControl &control, const QString &siteId)
{
    FeedToMerge feed{&control, siteId, control.FileURL(), control.takeContent(),
                     control.ResponseValidators()};
    if (m_merge) {
        // One merge at a time: this one waits its turn, its slot still taken.
        m_feedsToMerge.push_back(std::move(feed));
        return true;
    }
    return startMerge(std::move(feed));
}

bool UpdateScheduler::startMerge(FeedToMerge feed)
{
    const QString siteId = feed.siteId;
    const QString feedFile = m_news.subscriptions().newsFile(siteId);
    const qint32 length = writeFeedFile(feedFile, feed.content, feed.url);
    // Nothing is called complete that was not kept: a feed file or a merge the disk or a
    // locked store refused is a failed download, and the old feed stays.
    if (length == 0) {
        failFeed(siteId, downloadErrorKind(FileSaveError),
                 QStringLiteral("the feed file could not be written"));
        return false;
    }
    m_mergeControl = feed.control;
    m_merge = std::make_unique<FeedMergeJob>(
        m_news, feedFile, siteId, true, [=, this] { logFeedComplete(siteId, length); }, this);
    // The validators go with the merged items, in the same transaction, so that a 304 never
    // stands for a feed the store lacks.
    const HttpValidators validators = feed.validators;
    m_merge->setBeforeCommit([=, this] {
        resetErrorCount(siteId);
        m_news.subscriptions().setFeedValidators(siteId, validators);
    });
    // The merge reads the feed from here rather than from the file just written.
    m_merge->setFileBytes(std::move(feed.content));
    connect(m_merge.get(), &FeedMergeJob::finished, this,
            [this, siteId](bool stored) { mergeEnded(siteId, stored); });
    m_merge->start();
    return true;
}

void UpdateScheduler::completeMerge()
{
    // The feeds waiting for their turn too: each one's end starts the next.
    while (m_merge) {
        const FeedMergeJob *job = m_merge.get();
        m_merge->completeNow();
        if (m_merge.get() == job)
            break;
    }
}

void UpdateScheduler::mergeEnded(const QString &siteId, bool stored)
{
    // A merge dropped because the storage changed under it is no failure of the feed's.
    const bool abandoned = m_merge->isAbandoned();
    // Not deleted from within its own signal; until then it is a child like any other.
    m_merge.release()->deleteLater();
    if (!stored && !abandoned) {
        failFeed(siteId, downloadErrorKind(FileSaveError),
                 QStringLiteral("the settings store could not save the items"));
    }
    downloadEnded(*std::exchange(m_mergeControl, nullptr));
    emit mergeFinished();
    while (!m_merge && !m_feedsToMerge.empty()) {
        FeedToMerge next = std::move(m_feedsToMerge.front());
        m_feedsToMerge.pop_front();
        bkDLControl *control = next.control;
        if (!startMerge(std::move(next)))
            downloadEnded(*control);
    }
}

void UpdateScheduler::onNotModified(bkDLControl &control)
{
    if (control.Action() == DownloadAction::rss())
        completeUnchangedFeed(control.Tag(), control.ResponseValidators());
}

void UpdateScheduler::completeUnchangedFeed(const QString &siteId, const HttpValidators &answer)
{
    SubscriptionStore &subscriptions = m_news.subscriptions();
    const qint32 length = FileLength(subscriptions.newsFile(siteId));
    if (length == 0) {
        // The feed file went away during the download: the next one asks for the whole feed.
        subscriptions.setFeedValidators(siteId, {});
        failFeed(siteId, failureKind(UnknownDownloadError),
                 QStringLiteral("the feed file went missing"));
        return;
    }
    // A 304 may bring newer validators for the same feed; what it leaves out stays.
    HttpValidators validators = subscriptions.feedValidators(siteId);
    if (!answer.etag.isEmpty())
        validators.etag = answer.etag;
    if (!answer.lastModified.isEmpty())
        validators.lastModified = answer.lastModified;
    subscriptions.setFeedValidators(siteId, validators);
    resetErrorCount(siteId);
    logFeedComplete(siteId, length);
}

HttpValidators UpdateScheduler::requestValidators(const QString &siteId) const
{
    const SubscriptionStore &subscriptions = m_news.subscriptions();
    if (FileLength(subscriptions.newsFile(siteId)) == 0)
        return {};
    return subscriptions.feedValidators(siteId);
}

void UpdateScheduler::resetErrorCount(const QString &siteId)
{
    // Only written when it is not 0 already: an unchanged feed writes nothing.
    SubscriptionStore &subscriptions = m_news.subscriptions();
    if (subscriptions.siteValue(siteId, kErrorCount) != StoreValue::fromNumber(0)) {
        subscriptions.setSiteNumber(siteId, kErrorCount, 0);
        emit errorCountChanged(siteId);
    }
    subscriptions.setLastDownloadError(siteId, QString());
}

void UpdateScheduler::logFeedComplete(const QString &siteId, qint32 length)
{
    m_log.add(displayTitle(siteId) + QStringLiteral(" complete (") + SizeText(length) + u')',
              LogDownloadFinished);
}

void UpdateScheduler::onError(bkDLControl &control, qint32 code)
{
    emit downloadProgress(1, 0);
    const QString action = control.Action();
    const QString siteId = control.Tag();
    const QString reason = control.FailureReason();
    if (action == DownloadAction::versionCheck()) {
        m_log.add(QStringLiteral("Unable to download version check information"), LogError);
        emit failureExplained(reason);
        if (m_extras)
            m_extras->versionCheckFailed();
    } else if (action == DownloadAction::custom()) {
        m_log.add(QStringLiteral("Custom content for ") + displayTitle(siteId) +
                      QStringLiteral(" not available."),
                  LogQuery);
        emit failureExplained(reason);
    } else if (action == DownloadAction::rss()) {
        failFeed(siteId, failureKind(code), reason);
    }
}

void UpdateScheduler::failFeed(const QString &siteId, const QString &kind, const QString &reason)
{
    SubscriptionStore &subscriptions = m_news.subscriptions();
    const qint32 count = subscriptions.siteValue(siteId, kErrorCount).toNumber() + 1;
    {
        StoreBatch batch(subscriptions.store(), m_news.context().hive);
        subscriptions.setSiteNumber(siteId, kErrorCount, count);
        subscriptions.setLastDownloadError(siteId, reason.isEmpty() ? kind : reason);
    }
    emit errorCountChanged(siteId);
    const QString title = displayTitle(siteId);
    m_log.add(title + QStringLiteral(" download failed: ") + kind +
                  QStringLiteral(". (Error count: %1)").arg(count),
              LogError);
    emit failureExplained(reason.isEmpty() ? kind : reason);
    const bool alertsOff = subscriptions.store()
                               .GetValue(m_news.context().hive, m_news.context().rootKey,
                                         QStringLiteral("Disable Error Alert"))
                               .toBool();
    if (alertsOff || !failureWorthAnAlert(count) || !m_hooks.alerts)
        return;
    m_hooks.alerts->Raise_Alert(QStringLiteral("Error encountered..."),
                                title + QStringLiteral("\r\nhas failed to download\r\n%1 times in "
                                                       "succession.\r\nPlease check the feed!")
                                            .arg(count),
                                0, false);
}

void UpdateScheduler::onProgress(float, qint32 bytesRead, qint32 totalBytes)
{
    const ProgressBarValues bar = progressBarValues(bytesRead, totalBytes);
    emit downloadProgress(bar.maximum, bar.value);
}

} // namespace brindle
