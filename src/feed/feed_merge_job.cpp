#include "feed/feed_merge_job.h"

#include "core/file_helpers.h"
#include "feed/feed_scanner.h"
#include "feed/item_status.h"
#include "feed/news_tree_controller.h"
#include "platform/code_page.h"

#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <utility>

namespace brindle {
namespace {

// Title, link and guid joined: two items with equal identities are the same item.
QString identity(const QString &title, const QString &link, const QString &guid)
{
    return title + link + guid;
}

} // namespace

struct FeedMergeJob::Entry
{
    QString tag = status::arrived();
    ItemDetails details;
    int from = 0; // the cached item whose state the entry took
};

// What the worker thread reads off the feed file: no store, no tree.
struct FeedMergeJob::Parsed
{
    bool hasItems = false;
    ChannelDetails channel;
    std::vector<Entry> entries;
    // Each identity's first entry: the one a cached item of that identity hands its state to.
    QHash<QString, std::size_t> firstEntry;
};

FeedMergeJob::FeedMergeJob(NewsTreeController &controller, QString path, QString siteId,
                           bool alertsOn, std::function<void()> onStored, QObject *parent)
    : QObject(parent), m_controller(controller), m_path(std::move(path)),
      m_siteId(std::move(siteId)), m_hive(controller.context().hive), m_alertsOn(alertsOn),
      m_onStored(std::move(onStored))
{}

FeedMergeJob::~FeedMergeJob()
{
    // A merge under way is stored whole rather than dropped. Whoever wanted to hear of it, and
    // the tree, may be going too: they are left alone.
    m_applyToTree = false;
    m_onStored = nullptr;
    m_beforeCommit = nullptr;
    blockSignals(true);
    completeNow();
}

void FeedMergeJob::completeNow()
{
    if (m_parsing.valid()) {
        m_parsing.get();
        if (m_step == Step::Parsing)
            parsed(m_parsed);
    }
    if (m_step != Step::Done && m_step != Step::Idle)
        work(false);
}

std::shared_ptr<FeedMergeJob::Parsed> FeedMergeJob::parse(const QString &fileText)
{
    auto result = std::make_shared<Parsed>();
    const QString text = Decode_Feed_Text(fileText);
    const ItemStart start = itemStartOf(text);
    result->hasItems = Has_Items(text, start);
    if (!result->hasItems)
        return result;
    result->channel = Read_Channel_Details(Feed_Header(text, start).toString());
    const QList<QStringView> blocks = Split_Items(text, start);
    result->entries.resize(std::size_t(blocks.size()));
    result->firstEntry.reserve(blocks.size());
    for (std::size_t j = 0; j < result->entries.size(); ++j) {
        Entry &entry = result->entries[j];
        entry.details = Read_Item_Details(blocks[qsizetype(j)]);
        const QString id =
            identity(entry.details[ItemDetails::Title], entry.details[ItemDetails::Link],
                     entry.details[ItemDetails::GUID]);
        if (!result->firstEntry.contains(id))
            result->firstEntry.insert(id, j);
    }
    return result;
}

QString FeedMergeJob::fileText()
{
    if (m_fileBytes.isNull())
        return ReadTextFile(m_path);
    return codepage::toText(std::exchange(m_fileBytes, QByteArray()));
}

void FeedMergeJob::start()
{
    m_step = Step::Parsing;
    // The parse runs on a thread of the shared pool: an update merges hundreds of feeds, and a
    // thread of its own for each cost more than many a parse.
    auto parsing = std::make_shared<std::promise<void>>();
    m_parsing = parsing->get_future();
    QThreadPool::globalInstance()->start([this, parsing] {
        // Read by this object's thread only after the parse ended (the queued call below, or
        // the wait in the destructor).
        m_parsed = parse(fileText());
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_parsing.valid())
                    return; // completed at once meanwhile
                m_parsing.get();
                parsed(m_parsed);
                scheduleSlice();
            },
            Qt::QueuedConnection);
        parsing->set_value();
    });
}

bool FeedMergeJob::runNow()
{
    bool stored = false;
    const auto connection =
        connect(this, &FeedMergeJob::finished, this, [&stored](bool ok) { stored = ok; });
    m_step = Step::Parsing;
    parsed(parse(fileText()));
    work(false);
    disconnect(connection);
    return stored;
}

void FeedMergeJob::parsed(std::shared_ptr<Parsed> result)
{
    m_parsed = std::move(result);
    if (hiveSwitched()) {
        abandon();
        return;
    }
    if (!m_parsed->hasItems) {
        runBeforeCommit();
        finish(true);
        return;
    }
    // Merges take turns: one still writing is completed first, so that each is one
    // transaction of its own.
    if (m_controller.activeMerge() != this)
        m_controller.finishActiveMerge();
    m_controller.setActiveMerge(this);
    SubscriptionStore &subscriptions = m_controller.subscriptions();
    // All of it in one transaction, opened here and held across the slices: a merge that dies
    // halfway must not lose the read states, one the store cannot keep leaves everything as it
    // was, and no other process can renumber the items under it.
    m_batch = std::make_unique<StoreBatch>(subscriptions.store(), m_controller.context().hive);
    // The states carried over are the tree's, by item number: they must match the store's.
    m_controller.syncWithStore();
    subscriptions.SAVE_Channel_Details(m_siteId, m_parsed->channel);
    m_cachedCount = subscriptions.siteValue(m_siteId, QStringLiteral("Total Items")).toNumber();
    if (m_parsed->entries.empty()) {
        finish(commitBatch());
        return;
    }
    m_cachedTags.assign(std::size_t(qMax(m_cachedCount, 0)), QString());
    for (int i = 1; i <= m_cachedCount; ++i) {
        if (const NewsNode *node = m_controller.tree().item(m_siteId, i))
            m_cachedTags[std::size_t(i - 1)] = node->tag();
    }
    // From here on, a mark on one of its items waits for the merge, which gives it to the item
    // it belongs to once the new numbers are known.
    m_controller.beginItemRewrite(m_siteId);
    m_rewriting = true;
    m_cached.assign(m_cachedTags.size(), ItemTable::Stored());
    m_cursor = 1;
    m_step = Step::Matching;
}

void FeedMergeJob::scheduleSlice()
{
    if (m_step == Step::Done)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            work(true);
            scheduleSlice();
        },
        Qt::QueuedConnection);
}

bool FeedMergeJob::sliceOver(bool sliced)
{
    if (!m_sliceStarted) {
        m_sliceStarted = true;
        return false;
    }
    return sliced && m_slice.elapsed() >= m_sliceMs;
}

bool FeedMergeJob::subscriptionGone() const
{
    return !m_controller.subscriptions().isSiteListed(m_siteId);
}

bool FeedMergeJob::hiveSwitched() const
{
    return m_controller.context().hive != m_hive;
}

void FeedMergeJob::abandon()
{
    m_abandoned = true;
    m_onStored = nullptr;
    m_beforeCommit = nullptr;
    m_applyToTree = false;
    if (m_batch)
        m_batch->abandon();
    // Marks kept for the merge belong to the other hive's items: they go with it.
    endRewrite();
    m_marks.clear();
    finish(false);
}

void FeedMergeJob::work(bool sliced)
{
    m_slice.start();
    m_sliceStarted = false;
    if (m_step == Step::Done || m_step == Step::Idle || m_step == Step::Parsing)
        return;
    if (hiveSwitched()) {
        abandon();
        return;
    }
    // Deleted while it merged (between two slices): nothing more is written under it.
    if (m_batch && subscriptionGone()) {
        m_onStored = nullptr;
        m_beforeCommit = nullptr;
        m_applyToTree = false;
        if (m_rewriting)
            m_controller.endItemRewrite(m_siteId);
        m_rewriting = false;
        finish(m_batch->commit());
        return;
    }
    // Each step says whether the next may follow in this slice.
    if (m_step == Step::Matching && !matchSome(sliced))
        return;
    if (m_step == Step::Deleting && !deleteSome(sliced))
        return;
    if (m_step == Step::Writing && !writeSome(sliced))
        return;
    if (m_step == Step::Building && !buildSome(sliced))
        return;
    // The commit, the change of the tree and the freeing of what is left over are each as
    // long as a slice may be: one slice each.
    if (m_step == Step::Committing && (!commit() || sliced))
        return;
    if (m_step == Step::Applying) {
        if (m_applyToTree)
            applyToTree();
        m_cursor = 0;
        m_step = Step::Releasing;
        m_releaseAt = m_parsed->firstEntry.begin();
        if (sliced)
            return;
    }
    if (m_step == Step::Releasing && releaseSome(sliced))
        finish(true);
}

void FeedMergeJob::match(int i, const QString &cached)
{
    const QString &tag = m_cachedTags[std::size_t(i - 1)];
    if (tag.isNull())
        return;
    const auto found = m_parsed->firstEntry.constFind(cached);
    if (found == m_parsed->firstEntry.constEnd())
        return;
    Entry &entry = m_parsed->entries[*found];
    entry.tag = tag;
    entry.from = i;
}

bool FeedMergeJob::matchSome(bool sliced)
{
    ItemTable &items = m_controller.subscriptions().items();
    // Cached items in order, so the later of two equal ones leaves its state on the entry; a
    // slice reads a run of them at once, which costs far less than item by item.
    while (m_cursor <= m_cachedCount) {
        if (sliceOver(sliced))
            return false;
        const int last = int(qMin(qint64(m_cursor) + kReadAtOnce - 1, qint64(m_cachedCount)));
        for (ItemTable::Stored &item : items.stored(m_siteId, m_cursor, last)) {
            const int i = item.position;
            match(i, identity(item.values[ItemDetails::Title].toText(),
                              item.values[ItemDetails::Link].toText(),
                              item.values[ItemDetails::GUID].toText()));
            m_cached[std::size_t(i - 1)] = std::move(item);
        }
        m_cursor = last + 1;
    }
    bool anyNew = false;
    for (const Entry &entry : m_parsed->entries)
        anyNew = anyNew || entry.tag.contains(status::isNew());
    if (!anyNew) {
        // Nothing to renumber: marks made meanwhile keep their items.
        endRewrite();
        storeMarksAsTheyWere();
        finish(commitBatch());
        return false;
    }
    // The items no entry took go, and so do any stored past the count.
    std::vector<bool> kept(m_cached.size(), false);
    for (const Entry &entry : m_parsed->entries) {
        if (entry.from > 0)
            kept[std::size_t(entry.from - 1)] = true;
    }
    for (std::size_t i = 0; i < m_cached.size(); ++i) {
        if (m_cached[i].id != 0 && !kept[i])
            m_dropped.push_back(m_cached[i].id);
    }
    for (const ItemTable::Stored &item :
         items.stored(m_siteId, m_cachedCount + 1, std::numeric_limits<int>::max()))
        m_dropped.push_back(item.id);
    m_cursor = 0;
    m_step = Step::Deleting;
    return true;
}

bool FeedMergeJob::deleteSome(bool sliced)
{
    SubscriptionStore &subscriptions = m_controller.subscriptions();
    for (; std::size_t(m_cursor) < m_dropped.size(); ++m_cursor) {
        if (sliceOver(sliced))
            return false;
        subscriptions.items().drop(m_dropped[std::size_t(m_cursor)]);
    }
    subscriptions.setSiteNumber(m_siteId, QStringLiteral("Total Items"),
                                qint32(m_parsed->entries.size()));
    m_cursor = 0;
    m_step = Step::Writing;
    return true;
}

void FeedMergeJob::writeItem(std::size_t j)
{
    ItemTable &items = m_controller.subscriptions().items();
    const Entry &entry = m_parsed->entries[j];
    // An item found again keeps its row, written only where its values changed; its number is
    // all that moves.
    qint64 id = 0;
    if (entry.from > 0) {
        const ItemTable::Stored &cached = m_cached[std::size_t(entry.from - 1)];
        id = cached.id;
        items.update(id, entry.details, cached.values);
    } else {
        id = items.add(entry.details);
    }
    const QString tag = status::without(entry.tag, status::veryNew());
    const QString &title = entry.details[ItemDetails::Title];
    const ItemTable::Stored *there = j < m_cached.size() ? &m_cached[j] : nullptr;
    if (there && there->id == id && ItemTable::holds(there->values[ItemDetails::Title], title) &&
        ItemTable::holds(there->values[ItemTable::tagColumn], tag))
        return; // the same item at the same number, as it was
    items.place(m_siteId, int(j) + 1, id, title, tag);
}

bool FeedMergeJob::writeSome(bool sliced)
{
    const std::size_t count = m_parsed->entries.size();
    for (; std::size_t(m_cursor) < count; ++m_cursor) {
        if (sliceOver(sliced))
            return false;
        writeItem(std::size_t(m_cursor));
    }
    m_controller.subscriptions().items().cutAfter(m_siteId, int(count));
    m_cursor = 0;
    m_nodes.clear();
    m_nodes.reserve(count);
    m_step = Step::Building;
    return true;
}

std::unique_ptr<NewsNode> FeedMergeJob::itemNode(std::size_t j) const
{
    const Entry &entry = m_parsed->entries[j];
    return m_controller.tree().makeItem(int(j) + 1, entry.details[ItemDetails::Title], entry.tag,
                                        status::imageKey(entry.tag), status::isBold(entry.tag));
}

bool FeedMergeJob::buildSome(bool sliced)
{
    // The tree's new items are made beforehand, so that changing the tree is a swap.
    const std::size_t count = m_parsed->entries.size();
    while (m_applyToTree && m_nodes.size() < count) {
        if (sliceOver(sliced))
            return false;
        m_nodes.push_back(itemNode(m_nodes.size()));
    }
    m_step = Step::Committing;
    return true;
}

bool FeedMergeJob::commit()
{
    carryMarks();
    if (!commitBatch()) {
        finish(false);
        return false;
    }
    m_batch.reset();
    if (m_onStored)
        m_onStored();
    m_step = Step::Applying;
    return true;
}

void FeedMergeJob::runBeforeCommit()
{
    if (m_beforeCommit)
        std::exchange(m_beforeCommit, nullptr)();
}

bool FeedMergeJob::commitBatch()
{
    runBeforeCommit();
    return m_batch->commit();
}

void FeedMergeJob::endRewrite()
{
    if (!m_rewriting)
        return;
    m_marks = m_controller.endItemRewrite(m_siteId);
    m_rewriting = false;
}

void FeedMergeJob::carryMarks()
{
    endRewrite();
    if (m_marks.isEmpty())
        return;
    std::vector<Entry> &entries = m_parsed->entries;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        Entry &entry = entries[j];
        const auto mark = entry.from > 0 ? m_marks.constFind(entry.from) : m_marks.constEnd();
        if (mark == m_marks.constEnd())
            continue;
        entry.tag = *mark;
        m_controller.subscriptions().setItemText(m_siteId, int(j) + 1, QStringLiteral("Tag"),
                                                 status::without(entry.tag, status::veryNew()));
        if (j < m_nodes.size())
            m_nodes[j] = itemNode(j);
    }
}

void FeedMergeJob::applyToTree()
{
    NewsTree &tree = m_controller.tree();
    NewsNode *subscription = tree.subscription(m_siteId);
    if (subscription) {
        m_nodes = tree.swapItems(subscription, std::move(m_nodes));
        const Options &options = m_controller.options();
        if (options.isOn(Option::AutoExpandNew))
            tree.setExpanded(subscription, true);
        if (options.isOn(Option::ExpandNewGroup) && subscription->parent())
            tree.setExpanded(subscription->parent(), true);
    }
    StoreBatch recount(m_controller.subscriptions().store(), m_controller.context().hive);
    m_controller.UPDATE_Site_Title(m_siteId, m_alertsOn, true);
}

bool FeedMergeJob::releaseSome(bool sliced)
{
    // The old items and the parsed feed go a slice at a time: freeing them at once would stop
    // the window as long as a slice does several times over.
    std::vector<Entry> &entries = m_parsed->entries;
    QHash<QString, std::size_t> &firstEntry = m_parsed->firstEntry;
    while (!m_nodes.empty() || !m_cached.empty() || !entries.empty() ||
           m_releaseAt != firstEntry.end()) {
        if (sliceOver(sliced))
            return false;
        for (int k = 0; k < 256 && !m_nodes.empty(); ++k)
            m_nodes.pop_back();
        for (int k = 0; k < 256 && !m_cached.empty(); ++k)
            m_cached.pop_back();
        for (int k = 0; k < 256 && !entries.empty(); ++k)
            entries.pop_back();
        // On from where the last slice ended: begin() looks for the first entry from the
        // start of the table each time, across all the room the erased ones left.
        for (int k = 0; k < 256 && m_releaseAt != firstEntry.end(); ++k)
            m_releaseAt = firstEntry.erase(m_releaseAt);
    }
    return true; // finish() lets go of the rest
}

void FeedMergeJob::storeMarksAsTheyWere()
{
    for (auto mark = m_marks.cbegin(); mark != m_marks.cend(); ++mark) {
        m_controller.subscriptions().setItemText(m_siteId, mark.key(), QStringLiteral("Tag"),
                                                 mark.value());
    }
}

void FeedMergeJob::finish(bool stored)
{
    endRewrite();
    m_batch.reset();
    if (m_controller.activeMerge() == this)
        m_controller.setActiveMerge(nullptr);
    if (!stored && !m_marks.isEmpty()) {
        // The merge was not stored: marks made meanwhile belong to the items as they were.
        StoreBatch batch(m_controller.subscriptions().store(), m_controller.context().hive);
        storeMarksAsTheyWere();
    }
    m_marks.clear();
    // A merge that rewrote nothing is stored once the channel values are.
    if (stored && m_onStored && m_step != Step::Releasing)
        m_onStored();
    m_step = Step::Done;
    m_parsed.reset();
    m_cachedTags.clear();
    m_cached.clear();
    m_dropped.clear();
    m_nodes.clear();
    emit finished(stored);
}

} // namespace brindle
