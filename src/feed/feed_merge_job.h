#pragma once

#include "core/channel_details.h"
#include "core/item_table.h"
#include "core/settings_store.h"
#include "feed/news_tree.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <vector>

class QThread;

namespace brindle {

class NewsTreeController;
class StoreBatch;

// One merge of a downloaded feed file with the cached items of its subscription (see
// MERGE_News_File for what it does). The feed is read and parsed on a worker thread; the store is
// then written on the window's thread in short slices inside one transaction, so the window stays
// responsive while a huge feed merges and the merge stays all or nothing; the tree takes the
// result at once when the store holds it.
class FeedMergeJob : public QObject
{
    Q_OBJECT
public:
    FeedMergeJob(NewsTreeController &controller, QString path, QString siteId, bool alertsOn,
                 std::function<void()> onStored = {}, QObject *parent = nullptr);
    // Waits for the worker; a merge still writing is completed at once.
    ~FeedMergeJob() override;

    // The feed file's bytes, when they are at hand: the file need not be read back.
    void setFileBytes(QByteArray bytes) { m_fileBytes = std::move(bytes); }
    // Parses on a worker thread and writes in slices; finished() tells the end.
    void start();
    // The whole merge on this thread, at once. True when the store kept it.
    bool runNow();
    bool isDone() const { return m_step == Step::Done; }
    // Dropped unstored because the store's active hive changed under it.
    bool isAbandoned() const { return m_abandoned; }
    // The rest of a merge under way at once, on this thread; a feed still being parsed is
    // waited for.
    void completeNow();

    // Writes that belong with the merge, made in its transaction just before the commit (or at
    // once when the file holds no items), so that they are stored exactly when the merge is.
    void setBeforeCommit(std::function<void()> write) { m_beforeCommit = std::move(write); }

    // Slices end after about this long (12 ms unless set), so the event loop runs in between;
    // each slice does at least one step.
    void setSliceTime(int ms) { m_sliceMs = ms; }

signals:
    // stored is false when the store could not keep the merge: store, tree and titles are then
    // as they were.
    void finished(bool stored);

private:
    struct Entry;
    struct Parsed;
    enum class Step
    {
        Idle,
        Parsing,
        Matching,
        Deleting,
        Writing,
        Building,
        Committing,
        Applying,
        Releasing,
        Done
    };

    static std::shared_ptr<Parsed> parse(const QString &fileText);
    void parsed(std::shared_ptr<Parsed> result);
    // The feed file's text, from the bytes given or else read from the file.
    QString fileText();
    // Runs slices until the merge ends or, when sliced, the time of one slice is up.
    void work(bool sliced);
    bool sliceOver(bool sliced);
    void scheduleSlice();
    bool subscriptionGone() const;
    // The store's active hive is no longer the one the merge began in (the storage was
    // switched under it): nothing of it is stored, and nothing is written to the other hive.
    bool hiveSwitched() const;
    void abandon();
    bool matchSome(bool sliced);
    // The cached item i, of that identity, hands its state to the first entry of the same.
    void match(int i, const QString &cached);
    // Cached items read at once, in one slice.
    static constexpr int kReadAtOnce = 2000;
    bool deleteSome(bool sliced);
    bool writeSome(bool sliced);
    void writeItem(std::size_t j);
    bool buildSome(bool sliced);
    bool commit();
    // The writes set to go with the commit, once.
    void runBeforeCommit();
    // The batch's commit, with the writes that go with it.
    bool commitBatch();
    bool releaseSome(bool sliced);
    std::unique_ptr<NewsNode> itemNode(std::size_t j) const;
    // Marks made on the subscription's items while it was written go to the entries that took
    // those items' states.
    void carryMarks();
    void finish(bool stored);
    void applyToTree();
    void endRewrite();
    // The marks made during the merge, stored by the numbers their items had.
    void storeMarksAsTheyWere();

    NewsTreeController &m_controller;
    QString m_path;
    QByteArray m_fileBytes;
    QString m_siteId;
    Hive m_hive;
    bool m_alertsOn;
    std::function<void()> m_onStored;
    std::function<void()> m_beforeCommit;
    Step m_step = Step::Idle;
    std::future<void> m_parsing; // valid while a parse runs or its end is not yet taken
    std::shared_ptr<Parsed> m_parsed;
    std::unique_ptr<StoreBatch> m_batch;
    std::vector<QString> m_cachedTags;              // by item number - 1, as the tree had them
    std::vector<ItemTable::Stored> m_cached;        // by item number - 1, as the store has them
    std::vector<qint64> m_dropped;                  // the items that go
    std::vector<std::unique_ptr<NewsNode>> m_nodes; // the new items, then the old ones
    int m_cachedCount = 0;
    int m_cursor = 0;
    QHash<QString, std::size_t>::iterator m_releaseAt; // the parsed entries not yet freed
    bool m_rewriting = false;
    bool m_applyToTree = true;
    bool m_abandoned = false;
    QHash<int, QString> m_marks; // made while it was written, by the numbers they had
    QElapsedTimer m_slice;
    int m_sliceMs = 12;
    bool m_sliceStarted = false; // a step was done in this slice
};

} // namespace brindle
