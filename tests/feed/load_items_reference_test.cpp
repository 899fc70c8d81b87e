// The tree build reads each subscription's items in one ordered read. Here the plain way,
// value by value, stands beside it as the reference, on a store with every oddity the build
// must carry over as it finds it.
#include "feed/item_status.h"
#include "feed_test_support.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

struct ShownItem
{
    int number = 0;
    QString text;
    QString tag;
    QString imageKey;
    bool bold = false;

    bool operator==(const ShownItem &other) const
    {
        return number == other.number && text == other.text && tag == other.tag &&
               imageKey == other.imageKey && bold == other.bold;
    }
};

std::ostream &operator<<(std::ostream &out, const ShownItem &item)
{
    return out << item.number << " '" << item.text.toStdString() << "' " << item.tag.toStdString()
               << ' ' << item.imageKey.toStdString() << (item.bold ? " bold" : "");
}

// The items of a subscription as the build shows them, read value by value; the tags it
// rewrites are written the same way.
std::vector<ShownItem> referenceItems(FeedWorld &world, const QString &siteId, bool preserveNew)
{
    SubscriptionStore &subscriptions = world.subscriptions();
    std::vector<ShownItem> items;
    const qint32 count = subscriptions.siteValue(siteId, u"Total Items"_s).toNumber();
    for (int n = 1; n <= count; ++n) {
        const QString title = subscriptions.itemValue(siteId, n, u"Title"_s).toText();
        const QString stored = subscriptions.itemValue(siteId, n, u"Tag"_s).toText();
        QString tag = preserveNew ? stored : status::without(stored, status::isNew());
        if (tag.isEmpty())
            tag = status::read();
        if (tag != stored)
            subscriptions.setItemText(siteId, n, u"Tag"_s, tag);
        items.push_back({n, title, tag, status::imageKey(tag), status::isBold(tag)});
    }
    // The recount that ends the build takes "<VERY_NEW>" off the tree's tags, and only there.
    for (ShownItem &item : items)
        item.tag = status::without(item.tag, status::veryNew());
    return items;
}

std::vector<ShownItem> treeItems(const NewsTree &tree, const QString &siteId)
{
    std::vector<ShownItem> items;
    const NewsNode *subscription = tree.subscription(siteId);
    for (int row = 0; subscription && row < subscription->childCount(); ++row) {
        const NewsNode *item = subscription->child(row);
        items.push_back(
            {item->number(), item->text(), item->tag(), item->imageKey(), item->isBold()});
    }
    return items;
}

// Every item value a build may read or write.
QStringList storedItems(FeedWorld &world, const QString &siteId)
{
    QStringList values;
    for (int n = 0; n <= 14; ++n) {
        for (const QString &name : {u"Title"_s, u"Tag"_s})
            values << world.subscriptions().itemValue(siteId, n, name).toText();
    }
    return values;
}

const QStringList kSites = {u"GAPSX"_s, u"TEXTX"_s, u"NEGX"_s, u"NONEX"_s, u"MANYX"_s};

// The same odd store in any world.
void fillOddStore(FeedWorld &world)
{
    SubscriptionStore &subscriptions = world.subscriptions();
    SettingsStore &store = world.store;
    const Hive hive = world.context.hive;
    for (const QString &siteId : kSites)
        world.addSubscription(siteId, siteId.toLower());

    // Gaps, a count past the last item, a missing title, and every kind of tag.
    world.cacheItems(u"GAPSX"_s, {{u"one"_s, u"<NEW><UNREAD>"_s},
                                  {u"two"_s, QString()},
                                  {u"three"_s, u"<READ>"_s},
                                  {u"four"_s, u"<VERY_NEW><NEW><UNREAD>"_s},
                                  {u"five"_s, u"<UNREAD><NEW>"_s},
                                  {u"six"_s, u"<UNREAD>"_s}});
    subscriptions.removeItem(u"GAPSX"_s, 3);
    subscriptions.setItemText(u"GAPSX"_s, 4, u"Title"_s, QString());
    subscriptions.setSiteNumber(u"GAPSX"_s, u"Total Items"_s, 8);
    subscriptions.setItemValues(u"GAPSX"_s, 10,
                                {{u"Title"_s, u"past the count"_s}, {u"Tag"_s, u"<NEW>"_s}});
    subscriptions.setItemValues(u"GAPSX"_s, 0,
                                {{u"Title"_s, u"before the first"_s}, {u"Tag"_s, u"<NEW>"_s}});

    // A count stored as text, smaller than the keys present.
    world.cacheItems(u"TEXTX"_s, {{u"α"_s, u"<UNREAD>"_s}, {u"β"_s, u"<READ>"_s}, {u"γ"_s, {}}});
    store.SetValue(hive, subscriptions.siteKey(u"TEXTX"_s), u"Total Items"_s, u"2"_s, TypeString);

    // A negative count, and no count at all: items are there but none is shown.
    world.cacheItems(u"NEGX"_s, {{u"a"_s, u"<NEW>"_s}});
    subscriptions.setSiteNumber(u"NEGX"_s, u"Total Items"_s, -1);
    world.cacheItems(u"NONEX"_s, {{u"a"_s, u"<NEW>"_s}});
    store.DeleteValue(hive, subscriptions.siteKey(u"NONEX"_s), u"Total Items"_s);

    // Numbers of two digits.
    QList<QPair<QString, QString>> many;
    for (int n = 1; n <= 13; ++n)
        many.append({u"Story %1"_s.arg(n), n % 2 ? u"<NEW><UNREAD>"_s : u"<READ>"_s});
    world.cacheItems(u"MANYX"_s, many);
}

} // namespace

TEST(LoadItemsReference, BuildShowsAndRewritesWhatTheValueByValueReadDid)
{
    for (const bool preserveNew : {false, true}) {
        SCOPED_TRACE(preserveNew ? "new status preserved" : "new status dropped");
        FeedWorld built;
        FeedWorld reference;
        for (FeedWorld *world : {&built, &reference}) {
            fillOddStore(*world);
            world->setOption(u"Preserve new status"_s, preserveNew ? 1 : 0);
        }
        built.controller.buildTree();
        for (const QString &siteId : kSites) {
            SCOPED_TRACE(siteId.toStdString());
            EXPECT_EQ(treeItems(built.tree, siteId),
                      referenceItems(reference, siteId, preserveNew));
            EXPECT_EQ(storedItems(built, siteId), storedItems(reference, siteId));
        }
        // The oddities do show: eight items with gaps, a read tag where none was stored.
        const std::vector<ShownItem> gaps = treeItems(built.tree, u"GAPSX"_s);
        ASSERT_EQ(gaps.size(), 8u);
        EXPECT_EQ(gaps[2], (ShownItem{3, QString(), u"<READ>"_s, u"item_read"_s, false}));
        EXPECT_EQ(treeItems(built.tree, u"MANYX"_s)[9].text, u"Story 10"_s);
    }
}
