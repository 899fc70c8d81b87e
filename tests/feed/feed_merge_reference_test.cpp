// The merge against its plain definition: every cached item compared with every new entry in
// order, elements taken from the blocks again for each comparison.
#include "feed/feed_merge.h"
#include "feed/feed_scanner.h"
#include "feed/item_status.h"
#include "feed_test_support.h"
#include "support/sqlite_rows.h"

#include <gtest/gtest.h>

#include <random>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Rewrites the subscription the plain way, so the result is a yardstick for MERGE_News_File: it
// reads the feed, matches each stored item against the new entries one by one, and then replaces
// every stored item with the new list, in both the tree and the store.
void referenceMerge(FeedWorld &world, const QString &path, const QString &siteId, bool alertsOn)
{
    SubscriptionStore &store = world.subscriptions();
    NewsTree &tree = world.tree;
    const QString text = Decode_Feed_Text(ReadTextFile(path));
    if (!Has_Items(text))
        return;
    // The channel details are saved before any items are looked at, so a feed with zero item
    // blocks still updates them and then leaves the items alone.
    store.SAVE_Channel_Details(siteId, Read_Channel_Details(Feed_Header(text).toString()));
    const QList<QStringView> blocks = Split_Items(text);
    const qint32 count = store.siteValue(siteId, u"Total Items"_s).toNumber();
    const qsizetype n = blocks.size();
    if (n == 0)
        return;

    struct Entry
    {
        QString text, image, tag;
        bool bold;
    };
    QList<Entry> entries;
    // Each entry starts as a brand-new item: its own title, the "item_new" image, the arrived
    // status and bold text. A match with a stored item replaces all of this except the title.
    for (const QStringView block : blocks)
        entries.append({Get_Element(u"title"_s, block), u"item_new"_s, status::arrived(), true});
    for (int i = 1; i <= count; ++i) {
        const QString cached = store.itemValue(siteId, i, u"Title"_s).toText() +
                               store.itemValue(siteId, i, u"Link"_s).toText() +
                               store.itemValue(siteId, i, u"GUID"_s).toText();
        // Only the first matching block takes the stored item's state. If two stored items match
        // the same block, the later one's state is the one kept.
        for (qsizetype j = 0; j < n; ++j) {
            const QString fresh = Get_Element(u"title"_s, blocks[j]) +
                                  Get_Element(u"link"_s, blocks[j]) +
                                  Get_Element(u"guid"_s, blocks[j]);
            if (cached == fresh) {
                const NewsNode *node = tree.item(siteId, i);
                // The title comes from the feed, while the image, tag and boldness come from the
                // stored item's tree node. This is how read marks carry over to the item's new
                // position.
                entries[j] = {entries[j].text, node->imageKey(), node->tag(), node->isBold()};
                break;
            }
        }
    }
    // The list is rewritten only if some entry's tag contains "<NEW>". Otherwise the items stay
    // exactly as they were, numbers included.
    bool anyNew = false;
    for (const Entry &entry : entries)
        anyNew = anyNew || entry.tag.contains(u"<NEW>"_s);
    if (!anyNew)
        return;
    // All old items are removed before any new one is added. The new list is numbered from 1 in
    // feed order, so an item's number follows its place in the feed.
    for (int i = 1; i <= count; ++i) {
        tree.remove(tree.item(siteId, i));
        store.removeItem(siteId, i);
    }
    NewsNode *subscription = tree.subscription(siteId);
    for (qsizetype j = 0; j < n; ++j) {
        tree.addItem(subscription, int(j) + 1, entries[j].text, entries[j].tag, entries[j].image,
                     entries[j].bold);
    }
    store.setSiteNumber(siteId, u"Total Items"_s, qint32(n));
    for (qsizetype j = 0; j < n; ++j) {
        store.setItemValues(siteId, int(j) + 1, {});
        for (int field = 0; field < ItemDetails::fieldCount; ++field) {
            store.setItemText(siteId, int(j) + 1, ItemDetails::valueName(field),
                              Get_Element(ItemDetails::elementName(field), blocks[j]));
        }
        // The stored tag is the tree's tag without the very-new mark, so the store never holds
        // that mark even while the tree shows it.
        store.setItemText(siteId, int(j) + 1, u"Tag"_s,
                          status::without(tree.item(siteId, int(j) + 1)->tag(), status::veryNew()));
    }
    world.controller.UPDATE_Site_Title(siteId, alertsOn, true);
}

// Everything a merge leaves behind, as text.
QStringList snapshot(FeedWorld &world, const QString &siteId)
{
    QStringList out;
    SubscriptionStore &store = world.subscriptions();
    const qint32 count = store.siteValue(siteId, u"Total Items"_s).toNumber();
    out << u"total %1 new %2"_s.arg(count).arg(store.siteValue(siteId, u"New Count"_s).toNumber());
    // The loop reads two numbers past the total, so leftover items that a merge failed to remove
    // make the snapshots differ.
    for (int n = 1; n <= count + 2; ++n) {
        QStringList values;
        for (int field = 0; field < ItemDetails::fieldCount; ++field)
            values << store.itemValue(siteId, n, ItemDetails::valueName(field)).toText();
        values << store.itemValue(siteId, n, u"Tag"_s).toText();
        out << values.join(u'|');
    }
    const NewsNode *site = world.tree.subscription(siteId);
    // The subscription's title, background and boldness are part of the snapshot, so the
    // site-title update is compared as well.
    out << site->text() << QString::number(site->background()) << QString::number(site->isBold());
    for (int row = 0; row < site->childCount(); ++row) {
        const NewsNode *item = site->child(row);
        out << u"%1 %2 %3 %4 %5"_s.arg(item->number())
                   .arg(item->text(), item->tag(), item->imageKey())
                   .arg(item->isBold());
    }
    for (const RecordedAlert &alert : world.desktop.alerts)
        out << alert.message;
    return out;
}

// Every key and value of the store file, but for the keys' numbers.
QStringList storeRows(FeedWorld &world)
{
    const QString file = world.home.filePath(u"machine.db"_s);
    // Values are joined to their keys and sorted by folded names, so two stores compare equal even
    // when their key ids or insertion order differ.
    return rows(file, "SELECT folded, name FROM keys ORDER BY folded") +
           rows(file, "SELECT k.folded, v.folded, v.name, v.type, typeof(v.value), v.value FROM "
                      "keys k JOIN vals v ON v.key=k.id ORDER BY k.folded, v.folded");
}

} // namespace

TEST(FeedMergeReference, MatchesTheDefinitionOverRandomFeedHistories)
{
    // A small pool of items, some sharing a title or a link, so that identities collide,
    // recur, vanish and come back.
    QList<QStringList> pool;
    // Eight items over five titles and four GUIDs. For example, k=0 and k=5 are both titled "Story
    // 0" but have different links, and k=1 and k=5 share "guid-1". Items k=0, 3 and 6 have no
    // GUID.
    for (int k = 0; k < 8; ++k) {
        pool << QStringList{u"Story %1"_s.arg(k % 5), u"http://example.org/%1"_s.arg(k),
                            k % 3 == 0 ? QString() : u"guid-%1"_s.arg(k % 4)};
    }
    // A fixed seed makes every history, and so every failure report, repeat exactly.
    std::mt19937 random(2026);
    for (int history = 0; history < 40; ++history) {
        // On files, so that the stores can be compared row by row.
        FeedWorld fast{FeedWorld::OnFiles{}};
        FeedWorld reference{FeedWorld::OnFiles{}};
        const QString site = u"S1X"_s;
        for (FeedWorld *world : {&fast, &reference}) {
            world->setOption(u"Preserve new status"_s, 1);
            world->setOption(u"Coloured Titles"_s, 1);
            world->addSubscription(site, u"Daily"_s);
            world->controller.buildTree();
        }
        for (int step = 0; step < 12; ++step) {
            QList<QStringList> feed;
            // Feeds hold between 0 and 8 entries, so empty feeds occur and entries can repeat.
            const int length = int(random() % 9);
            // An item's description may change while it stays the same item.
            for (int k = 0; k < length; ++k) {
                feed << pool[int(random() % pool.size())];
                if (random() % 4 == 0)
                    feed.last() << u"Revised %1"_s.arg(step);
            }
            const bool alertsOn = random() % 2 == 0;
            // Some items are read or unread between downloads, the same in both.
            const int marks = int(random() % 3);
            std::vector<std::pair<int, bool>> marked;
            for (int m = 0; m < marks; ++m)
                marked.emplace_back(int(random() % 10) + 1, random() % 2 == 0);
            // Both worlds get the same marks in the same order before the same feed, so any
            // difference after the step comes from the two merges alone.
            for (FeedWorld *world : {&fast, &reference}) {
                for (const auto &[number, read] : marked) {
                    if (NewsNode *item = world->tree.item(site, number)) {
                        world->tree.setSelected(item);
                        world->controller.MARK_Read_Status(read);
                    }
                }
                const QString path = world->context.customFolder + site + u"/news.xml"_s;
                writeFeed(path, u"Daily"_s, feed);
                if (world == &fast)
                    MERGE_News_File(world->controller, path, site, alertsOn);
                else
                    referenceMerge(*world, path, site, alertsOn);
            }
            // Both the visible state and the raw store rows are checked after every step, so a
            // failure points at the first step where the merges diverged.
            ASSERT_EQ(snapshot(fast, site), snapshot(reference, site))
                << "history " << history << " step " << step;
            ASSERT_EQ(storeRows(fast), storeRows(reference))
                << "history " << history << " step " << step;
        }
    }
}

TEST(FeedMergeReference, ItemKeysThatCannotMoveAreWrittenOver)
{
    // Two pairs of items swap places, so one key of each pair waits under a passing name while
    // the other moves. Item B's key has a subkey of its own, so it cannot move and A's key cannot
    // leave its passing name; the passing name C's key would take is taken. The merge still
    // leaves what the definition does, with the subkey and the other key untouched.
    FeedWorld fast{FeedWorld::OnFiles{}};
    FeedWorld reference{FeedWorld::OnFiles{}};
    const QString site = u"S1X"_s;
    QList<QStringList> cached;
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s})
        cached.append({name, u"http://example.org/"_s + name});
    for (FeedWorld *world : {&fast, &reference}) {
        world->setOption(u"Preserve new status"_s, 1);
        world->addSubscription(site, u"Daily"_s);
        world->controller.buildTree();
        const QString path = world->context.customFolder + site + u"/news.xml"_s;
        // The cached feed is merged first, so that items A to E exist under numbers 1 to 5.
        MERGE_News_File(world->controller, writeFeed(path, u"Daily"_s, cached), site, false);
        const QString siteKey = world->subscriptions().siteKey(site);
        // Item 2 is B at this point. The extra subkey under its key is what stops that key from
        // being moved.
        world->store.CreateKey(world->context.hive, siteKey + u"\\2\\Extra"_s);
        world->store.SetValue(world->context.hive, siteKey + u"\\2\\Extra"_s, u"Kept"_s, u"yes"_s,
                              TypeString);
        world->store.CreateKey(world->context.hive, siteKey + u"\\Moving 4"_s);
        world->tree.setSelected(world->tree.item(site, 2));
        // Marking item 2 read gives B a state that must follow it to number 1.
        world->controller.MARK_Read_Status(true);
        // Items 1↔2 and 3↔4 swap places. E gets an empty GUID and a new description, so it keeps
        // its identity and number 5 while its description changes.
        const QList<QStringList> fresh = {cached[1], cached[0], cached[3], cached[2],
                                          cached[4] + QStringList{QString(), u"Revised"_s}};
        if (world == &fast)
            MERGE_News_File(world->controller, writeFeed(path, u"Daily"_s, fresh), site, false);
        else
            referenceMerge(*world, writeFeed(path, u"Daily"_s, fresh), site, false);
    }
    EXPECT_EQ(snapshot(fast, site), snapshot(reference, site));
    EXPECT_EQ(fast.itemValue(site, 1, u"Title"_s), u"B"_s);
    EXPECT_EQ(fast.itemValue(site, 3, u"Title"_s), u"D"_s);
    EXPECT_EQ(fast.itemValue(site, 5, u"Description"_s), u"Revised"_s);
    const QString siteKey = fast.subscriptions().siteKey(site);
    EXPECT_EQ(fast.store.GetValue(fast.context.hive, siteKey + u"\\2\\Extra"_s, u"Kept"_s).toText(),
              u"yes"_s);
    const QStringList keys =
        rows(fast.home.filePath(u"machine.db"_s), "SELECT name FROM keys ORDER BY folded");
    // Only the key created by hand may contain "moving". Any other passing name left in the store
    // would show up in this list.
    EXPECT_EQ(keys.filter(u"moving"_s, Qt::CaseInsensitive).join(u',').toStdString(), "Moving 4");
}
