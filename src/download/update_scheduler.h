#pragma once

#include "core/desktop_hooks.h"
#include "download/download_queue.h"
#include "platform/http_validators.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace brindle {

class ActivityLog;
class ExtrasHandler;
class FeedMergeJob;
class NewsTreeController;
class QueueTick;
class bkDLControl;

// The main loop: a minute tick counts every subscription's interval down and queues those that
// are due; a queue tick hands the queued downloads one at a time to the download control, whose
// completions reach the merge, the package unpacker or the version check.
class UpdateScheduler : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // queueTickMs: how often the queue is looked at while it holds entries (the window uses a
    // second; a run nobody watches uses 0, as soon as the download control is idle).
    UpdateScheduler(NewsTreeController &news, ActivityLog &log, bkDLControl &control,
                    DesktopHooks hooks, ExtrasHandler *extras, int queueTickMs = 1000,
                    QObject *parent = nullptr);
    // A merge still under way is stored whole.
    ~UpdateScheduler() override;

    DownloadQueue &queue() { return m_queue; }
    bool isQueueTimerOn() const;
    // For tests: the clock and locale that name today's weekday.
    void setClock(Clock clock, QLocale locale);

    // Appends the subscription's feed download, unless one waits in the queue already.
    void QueueSubscriptionUpdate(const QString &siteId);
    // Appends its package download; nothing without a configured web space.
    void QueueCustomContent(const QString &siteId);
    // Appends an entry and switches the queue tick on (the version check queues this way; a
    // version check is dropped while another one waits or runs).
    void queueDownload(const DownloadEntry &entry);
    // The popup's custom-content requests: each subscription given, in that order, gets today's
    // weekday as its last check, a log line and its package queued.
    void requestCustomContent(const QStringList &siteIds);
    // The subscriptions, in list order, without a custom.ini in their folder.
    QStringList subscriptionsWithoutCustomContent() const;
    void UpdateAllSubscriptions();
    void ResetAllCountdowns();
    // Switches the queue tick on, as everything that queues does.
    void switchQueueTimerOn();
    // The minute tick on from now on.
    void start();

    void UPDATE_Timer();
    void Check_Download_Queue();
    // A downloaded feed is being merged: the queue waits for it.
    bool isMerging() const { return m_merge != nullptr; }
    // Completes the merge under way at once, in the hive it began in: before the storage is
    // switched.
    void completeMerge();

signals:
    // The download progress bar: its maximum and value.
    void downloadProgress(int maximum, int value);
    // Check_Download_Queue found the queue empty and switched its tick off.
    void queueDrained();
    // A downloaded feed's merge ended, stored or not.
    void mergeFinished();
    // A subscription's "Error Count" was written: a failed download raised it, or a good one
    // set it back to 0.
    void errorCountChanged(const QString &siteId);
    // Told right after the log line of a failed download (feed, custom content, version
    // check): why it failed, as the download control knew it ("404 Not Found", "certificate
    // not trusted (...)", "timed out after 600 s"), or the kind of failure when it knew none.
    void failureExplained(const QString &reason);

private:
    void onComplete(qint32 bytes);
    void onNotModified();
    void onError(qint32 code, const QString &text);
    void onProgress(float percent, qint32 bytesRead, qint32 totalBytes);
    void onCanceled();
    // True while the feed merges: the download ends when the merge does.
    bool completeFeed(const QString &siteId);
    void mergeEnded(const QString &siteId, bool stored);
    // A 304: the saved feed file stands for the feed fetched again; nothing is merged.
    void completeUnchangedFeed(const QString &siteId);
    // The validators to send: none while there is no feed file a 304 could stand for.
    HttpValidators requestValidators(const QString &siteId) const;
    void resetErrorCount(const QString &siteId);
    void logFeedComplete(const QString &siteId, qint32 length);
    void completeCustomContent(const QString &siteId);
    // Counts the failure and keeps its reason (or the kind, without one) as the subscription's
    // last download error.
    void failFeed(const QString &siteId, const QString &kind, const QString &reason);
    // Whether an entry of that action and SiteId waits in the queue.
    bool isWaiting(const QString &action, const QString &siteId) const;
    QString displayTitle(const QString &siteId) const;
    QString weekdayName() const;
    bool hasCustomContent(const QString &siteId) const;
    void dailyCustomContentCheck(const DownloadEntry &entry);

    NewsTreeController &m_news;
    ActivityLog &m_log;
    bkDLControl &m_control;
    DesktopHooks m_hooks;
    ExtrasHandler *m_extras;
    DownloadQueue m_queue;
    QTimer m_minuteTimer;
    QueueTick *m_queueTick = nullptr;
    std::unique_ptr<FeedMergeJob> m_merge;
    Clock m_clock;
    QLocale m_locale;
};

} // namespace brindle
