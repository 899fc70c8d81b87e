#include "feed/feed_merge.h"

#include "core/file_helpers.h"
#include "feed/feed_scanner.h"
#include "feed/item_status.h"
#include "feed/news_tree_controller.h"

#include <QHash>

#include <vector>

namespace brindle {
namespace {

struct Entry
{
    QString text;
    QString tag = status::arrived();
    ItemDetails details;
};

// Title, link and guid joined: two items with equal identities are the same item.
QString identity(const QString &title, const QString &link, const QString &guid)
{
    return title + link + guid;
}

} // namespace

bool MERGE_News_File(NewsTreeController &controller, const QString &path, const QString &siteId,
                     bool alertsOn, const std::function<void()> &onStored)
{
    SubscriptionStore &subscriptions = controller.subscriptions();
    NewsTree &tree = controller.tree();
    // The states carried over are the tree's, by item number: they must match the store's.
    controller.syncWithStore();
    const QString text = Decode_Feed_Text(ReadTextFile(path));
    const auto stored = [&onStored] {
        if (onStored)
            onStored();
        return true;
    };
    if (!Has_Items(text))
        return stored();

    // All of it in one transaction: a merge that dies halfway must not lose the read states,
    // and one the store cannot keep leaves everything as it was.
    StoreBatch batch(subscriptions.store(), controller.context().hive);
    subscriptions.SAVE_Channel_Details(siteId, Read_Channel_Details(Feed_Header(text).toString()));
    const QList<QStringView> blocks = Split_Items(text);
    const qint32 count = subscriptions.siteValue(siteId, QStringLiteral("Total Items")).toNumber();
    if (blocks.isEmpty())
        return batch.commit() && stored();

    // Each entry's identity is computed once; the first entry of each identity is the one a
    // cached item hands its state to.
    std::vector<Entry> entries(std::size_t(blocks.size()));
    QHash<QString, std::size_t> firstEntry;
    firstEntry.reserve(blocks.size());
    for (std::size_t j = 0; j < entries.size(); ++j) {
        Entry &entry = entries[j];
        entry.details = Read_Item_Details(blocks[qsizetype(j)]);
        entry.text = entry.details[ItemDetails::Title];
        const QString id =
            identity(entry.details[ItemDetails::Title], entry.details[ItemDetails::Link],
                     entry.details[ItemDetails::GUID]);
        if (!firstEntry.contains(id))
            firstEntry.insert(id, j);
    }

    // Cached items in order, so the later of two equal ones leaves its state on the entry.
    subscriptions.store().prefetchKeys(controller.context().hive, subscriptions.siteKey(siteId));
    for (int i = 1; i <= count; ++i) {
        const QString cached =
            identity(subscriptions.itemValue(siteId, i, QStringLiteral("Title")).toText(),
                     subscriptions.itemValue(siteId, i, QStringLiteral("Link")).toText(),
                     subscriptions.itemValue(siteId, i, QStringLiteral("GUID")).toText());
        const auto match = firstEntry.constFind(cached);
        const NewsNode *node = tree.item(siteId, i);
        if (match == firstEntry.constEnd() || !node)
            continue;
        entries[*match].tag = node->tag();
    }

    bool anyNew = false;
    for (const Entry &entry : entries)
        anyNew = anyNew || entry.tag.contains(status::isNew());
    if (!anyNew)
        return batch.commit() && stored();

    // The store first: the tree changes only once the store holds the new list.
    for (int i = 1; i <= count; ++i)
        subscriptions.store().DeleteKey(controller.context().hive,
                                        subscriptions.itemKey(siteId, i));
    subscriptions.setSiteNumber(siteId, QStringLiteral("Total Items"), qint32(entries.size()));
    QList<QPair<QString, QString>> values(ItemDetails::fieldCount + 1);
    for (int field = 0; field < ItemDetails::fieldCount; ++field)
        values[field].first = ItemDetails::valueName(field);
    values.back().first = QStringLiteral("Tag");
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Entry &entry = entries[j];
        for (int field = 0; field < ItemDetails::fieldCount; ++field)
            values[field].second = entry.details[field];
        values.back().second = status::without(entry.tag, status::veryNew());
        subscriptions.setItemValues(siteId, int(j) + 1, values);
    }
    if (!batch.commit())
        return false;
    stored();

    NewsNode *subscription = tree.subscription(siteId);
    if (subscription) {
        tree.removeChildren(subscription);
        for (std::size_t j = 0; j < entries.size(); ++j) {
            const Entry &entry = entries[j];
            tree.addItem(subscription, int(j) + 1, entry.text, entry.tag,
                         status::imageKey(entry.tag), status::isBold(entry.tag));
        }
        const Options &options = controller.options();
        if (options.isOn(Option::AutoExpandNew))
            tree.setExpanded(subscription, true);
        if (options.isOn(Option::ExpandNewGroup) && subscription->parent())
            tree.setExpanded(subscription->parent(), true);
    }
    StoreBatch recount(subscriptions.store(), controller.context().hive);
    controller.UPDATE_Site_Title(siteId, alertsOn, true);
    return true;
}

} // namespace brindle
