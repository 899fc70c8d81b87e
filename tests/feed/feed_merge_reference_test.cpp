// The merge against its plain definition: every cached item compared with every new entry in
// order, elements taken from the blocks again for each comparison.
#include "feed/feed_merge.h"
#include "feed/feed_scanner.h"
#include "feed/item_status.h"
#include "feed_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

void referenceMerge(FeedWorld &world, const QString &path, const QString &siteId, bool alertsOn)
{
    SubscriptionStore &store = world.subscriptions();
    NewsTree &tree = world.tree;
    const QString text = Decode_Feed_Text(ReadTextFile(path));
    if (!Has_Items(text))
        return;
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
    for (const QStringView block : blocks)
        entries.append({Get_Element(u"title"_s, block), u"item_new"_s, status::arrived(), true});
    for (int i = 1; i <= count; ++i) {
        const QString cached = store.itemValue(siteId, i, u"Title"_s).toText() +
                               store.itemValue(siteId, i, u"Link"_s).toText() +
                               store.itemValue(siteId, i, u"GUID"_s).toText();
        for (qsizetype j = 0; j < n; ++j) {
            const QString fresh = Get_Element(u"title"_s, blocks[j]) +
                                  Get_Element(u"link"_s, blocks[j]) +
                                  Get_Element(u"guid"_s, blocks[j]);
            if (cached == fresh) {
                const NewsNode *node = tree.item(siteId, i);
                entries[j] = {entries[j].text, node->imageKey(), node->tag(), node->isBold()};
                break;
            }
        }
    }
    bool anyNew = false;
    for (const Entry &entry : entries)
        anyNew = anyNew || entry.tag.contains(u"<NEW>"_s);
    if (!anyNew)
        return;
    for (int i = 1; i <= count; ++i) {
        tree.remove(tree.item(siteId, i));
        world.store.DeleteKey(world.context.hive, store.itemKey(siteId, i));
    }
    NewsNode *subscription = tree.subscription(siteId);
    for (qsizetype j = 0; j < n; ++j) {
        tree.addItem(subscription, int(j) + 1, entries[j].text, entries[j].tag, entries[j].image,
                     entries[j].bold);
    }
    store.setSiteNumber(siteId, u"Total Items"_s, qint32(n));
    for (qsizetype j = 0; j < n; ++j) {
        world.store.CreateKey(world.context.hive, store.itemKey(siteId, int(j) + 1));
        for (int field = 0; field < ItemDetails::fieldCount; ++field) {
            store.setItemText(siteId, int(j) + 1, ItemDetails::valueName(field),
                              Get_Element(ItemDetails::elementName(field), blocks[j]));
        }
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
    for (int n = 1; n <= count + 2; ++n) {
        QStringList values;
        for (int field = 0; field < ItemDetails::fieldCount; ++field)
            values << store.itemValue(siteId, n, ItemDetails::valueName(field)).toText();
        values << store.itemValue(siteId, n, u"Tag"_s).toText();
        out << values.join(u'|');
    }
    const NewsNode *site = world.tree.subscription(siteId);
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

} // namespace

TEST(FeedMergeReference, MatchesTheDefinitionOverRandomFeedHistories)
{
    // A small pool of items, some sharing a title or a link, so that identities collide,
    // recur, vanish and come back.
    QList<QStringList> pool;
    for (int k = 0; k < 8; ++k) {
        pool << QStringList{u"Story %1"_s.arg(k % 5), u"http://example.org/%1"_s.arg(k),
                            k % 3 == 0 ? QString() : u"guid-%1"_s.arg(k % 4)};
    }
    std::mt19937 random(2026);
    for (int history = 0; history < 40; ++history) {
        FeedWorld fast;
        FeedWorld reference;
        const QString site = u"S1X"_s;
        for (FeedWorld *world : {&fast, &reference}) {
            world->setOption(u"Preserve new status"_s, 1);
            world->setOption(u"Coloured Titles"_s, 1);
            world->addSubscription(site, u"Daily"_s);
            world->controller.buildTree();
        }
        for (int step = 0; step < 12; ++step) {
            QList<QStringList> feed;
            const int length = int(random() % 9);
            for (int k = 0; k < length; ++k)
                feed << pool[int(random() % pool.size())];
            const bool alertsOn = random() % 2 == 0;
            // Some items are read or unread between downloads, the same in both.
            const int marks = int(random() % 3);
            std::vector<std::pair<int, bool>> marked;
            for (int m = 0; m < marks; ++m)
                marked.emplace_back(int(random() % 10) + 1, random() % 2 == 0);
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
            ASSERT_EQ(snapshot(fast, site), snapshot(reference, site))
                << "history " << history << " step " << step;
        }
    }
}
