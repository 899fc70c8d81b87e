#pragma once

#include "core/desktop_hooks.h"
#include "download/download_queue.h"
#include "download/download_slots.h"
#include "platform/http_validators.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QTimer>

#include <deque>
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
// are due; a queue tick hands the queued downloads to the download controls (one at a time, or
// as many at once as "Downloads At Once" allows, at most two from one host), whose completions
// reach the merge, the package unpacker or the version check. Merges run one at a time, in the
// order the downloads completed.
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
    // Completes the merge under way, and those waiting for their turn, at once, in the hive they
    // began in: before the storage is switched.
    void completeMerge();
    // Downloads run at once from now on, overriding "Downloads At Once" (0: the option again).
    void setDownloadsAtOnce(int count) { m_downloadsAtOnce = count; }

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
    // check): why it failed, as the download control knew it ("HTTP 404 Not Found", "certificate
    // not trusted (...)", "timed out after 600 s"), or the kind of failure when it knew none.
    void failureExplained(const QString &reason);

private:
    // A feed downloaded and waiting for its merge.
    struct FeedToMerge
    {
        bkDLControl *control;
        QString siteId;
        QString url; // the address it was fetched from
        QByteArray content;
        HttpValidators validators;
    };

    void wire(bkDLControl &control);
    int downloadsAtOnce() const;
    // Starts the queue's entry at index on the control.
    void startEntry(bkDLControl &control, qsizetype index);
    // The first entry whose host has room for another download; -1 for none.
    qsizetype nextStartable() const;
    // The control's slot is free again.
    void downloadEnded(bkDLControl &control);
    void onComplete(bkDLControl &control, qint32 bytes);
    void onNotModified(bkDLControl &control);
    void onError(bkDLControl &control, qint32 code);
    void onProgress(float percent, qint32 bytesRead, qint32 totalBytes);
    // True while the feed merges or waits for its merge: the download ends when the merge does.
    bool completeFeed(bkDLControl &control, const QString &siteId);
    // False when the feed file could not be written (the feed then failed).
    bool startMerge(FeedToMerge feed);
    void mergeEnded(const QString &siteId, bool stored);
    // A 304 (answer: its validators): the saved feed file stands for the feed fetched again;
    // nothing is merged.
    void completeUnchangedFeed(const QString &siteId, const HttpValidators &answer);
    // The validators to send: none while there is no feed file a 304 could stand for.
    HttpValidators requestValidators(const QString &siteId) const;
    void resetErrorCount(const QString &siteId);
    void logFeedComplete(const QString &siteId, qint32 length);
    void completeCustomContent(const bkDLControl &control, const QString &siteId);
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
    DesktopHooks m_hooks;
    ExtrasHandler *m_extras;
    DownloadSlots m_slots;
    int m_downloadsAtOnce = 0;
    DownloadQueue m_queue;
    QTimer m_minuteTimer;
    QueueTick *m_queueTick = nullptr;
    std::unique_ptr<FeedMergeJob> m_merge;
    bkDLControl *m_mergeControl = nullptr;
    std::deque<FeedToMerge> m_feedsToMerge;
    Clock m_clock;
    QLocale m_locale;
};

} // namespace brindle
