/*
 * Tests TreeFilter, which shows only the items whose folded, as-shown titles contain the folded
 * search text, together with their subscriptions and groups. It reports its filtered rows through
 * childCount, child and row, and row gives -1 for a hidden node. foldForMatching is checked
 * against decomposition with marks dropped, followed by case folding. An incremental typing
 * session is compared with a brute-force search over the whole tree, including after treeChanged
 * tells the filter the tree was edited.
 */
#include "feed/news_tree.h"
#include "feed/tree_filter.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// The shown items, walked through the filter's own rows.
QList<NewsNode *> shownItems(const TreeFilter &filter)
{
    // Walks group, then subscription, then item through the filter, checking that each node's row
    // equals its index under its filtered parent, so child and row agree.
    QList<NewsNode *> items;
    for (int g = 0; g < filter.childCount(nullptr); ++g) {
        NewsNode *group = filter.child(nullptr, g);
        EXPECT_EQ(filter.row(group), g);
        for (int s = 0; s < filter.childCount(group); ++s) {
            NewsNode *subscription = filter.child(group, s);
            EXPECT_EQ(filter.row(subscription), s);
            for (int i = 0; i < filter.childCount(subscription); ++i) {
                items << filter.child(subscription, i);
                EXPECT_EQ(filter.row(items.last()), i);
            }
        }
    }
    return items;
}

NewsNode *addItems(NewsTree &tree, NewsNode *subscription, const QStringList &titles)
{
    NewsNode *first = nullptr;
    for (const QString &title : titles) {
        // Positions count from 1, which is why tree.item("S1X", 2) is the second title added.
        NewsNode *item = tree.addItem(subscription, subscription->childCount() + 1, title,
                                      u"<READ>"_s, u"item_read"_s, false);
        // Returns the first added item, or null when no titles are given.
        first = first ? first : item;
    }
    return first;
}

} // namespace

TEST(TreeFilter, FoldsCaseAndAccents)
{
    const QList<QPair<QString, QString>> cases = {
        {u"Café"_s, u"cafe"_s},
        {u"ÉCOLE Naïve"_s, u"ecole naive"_s},
        {u"A\u030Angstro\u0308m"_s, u"angstrom"_s}, // already decomposed
        {u"Øresund"_s, u"øresund"_s},               // a letter of its own, no accent to drop
        {u"Plain ASCII"_s, u"plain ascii"_s},
    };
    for (const auto &[text, folded] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(foldForMatching(text), folded);
    }
    // The Latin letters go by a table; it must fold as decomposing does.
    for (char16_t c = 0x80; c < 0x250; ++c) {
        const QString letter(QChar{c});
        QString slow;
        for (const QChar part : letter.normalized(QString::NormalizationForm_D)) {
            if (!part.isMark())
                slow += part;
        }
        EXPECT_EQ(foldForMatching(letter), slow.toCaseFolded()) << int(c);
    }
}

TEST(TreeFilter, ShowsMatchingItemsWithTheirSubscriptionsAndGroups)
{
    NewsTree tree;
    NewsNode *drinks = tree.addGroup(u"G1X"_s, u"Drinks"_s, u"GROUP"_s, u"group"_s);
    NewsNode *sweets = tree.addGroup(u"G2X"_s, u"Sweets"_s, u"GROUP"_s, u"group"_s);
    NewsNode *cafe = tree.addSubscription(drinks, u"S1X"_s, u"Cafés"_s, u"Cafés"_s, u"site"_s);
    NewsNode *beans = tree.addSubscription(drinks, u"S2X"_s, u"Beans"_s, u"Beans"_s, u"site"_s);
    NewsNode *bakery = tree.addSubscription(sweets, u"S3X"_s, u"Bakery"_s, u"Bakery"_s, u"site"_s);
    NewsNode *tea = addItems(tree, cafe, {u"Tea time"_s, u"Le Café du coin"_s});
    NewsNode *corner = tree.item(u"S1X"_s, 2);
    addItems(tree, beans, {u"Roasting beans"_s});
    NewsNode *eclair = addItems(tree, bakery, {u"An &#233;clair with CAFE cream"_s});

    TreeFilter filter;
    // "CAFÉ" matches the second café item and the éclair's "CAFE". The Cafés subscription's own
    // name does not count, since its tea item stays hidden.
    filter.apply(tree, u"CAFÉ"_s);
    EXPECT_TRUE(filter.isActive());
    EXPECT_EQ(shownItems(filter), (QList<NewsNode *>{corner, eclair}));
    // firstItem is the first shown item in tree order.
    EXPECT_EQ(filter.firstItem(), corner);
    EXPECT_EQ(filter.childCount(drinks), 1);
    EXPECT_EQ(filter.row(beans), -1); // no match inside: hidden with its items
    EXPECT_EQ(filter.row(tea), -1);

    filter.apply(tree, u"éclair"_s); // matched on the title as shown, reference decoded
    EXPECT_EQ(shownItems(filter), QList<NewsNode *>{eclair});
    EXPECT_EQ(filter.row(drinks), -1);

    filter.apply(tree, u"nowhere"_s);
    EXPECT_TRUE(shownItems(filter).isEmpty());
    EXPECT_EQ(filter.firstItem(), nullptr);

    // An empty search text turns the filter off.
    filter.apply(tree, QString());
    EXPECT_FALSE(filter.isActive());
}

// Titles are kept one byte a character where they can be and searched in that form: every form
// must match as the title is shown.
TEST(TreeFilter, MatchesTitlesAsShownWhateverTheirCharacters)
{
    NewsTree tree;
    NewsNode *group = tree.addGroup(u"G1X"_s, u"News"_s, u"GROUP"_s, u"group"_s);
    NewsNode *site = tree.addSubscription(group, u"S1X"_s, u"Site"_s, u"Site"_s, u"site"_s);
    const QStringList titles = {
        u"Plain cafe"_s,         u"Café in Zürich"_s, u"Œuvres du café"_s, u"咖啡 cafe"_s,
        u"<b>Ca</b>fé open"_s,   u"Caf&#233; menu"_s, u"Tea &amp; cafe"_s, u"Tea and coffee"_s,
        u"Ca<i>fe</i> closed"_s, u"Cafè & more"_s,    u"Càfe at noon"_s,   u"Caffé"_s,
    };
    addItems(tree, site, titles);

    TreeFilter filter;
    filter.apply(tree, u"CAFE"_s);
    QStringList found;
    for (const NewsNode *item : shownItems(filter))
        found << item->text();
    // Tags are stripped and references decoded before matching, and grave accents fold away too.
    // "Caffé" and "Tea and coffee" lack "cafe" and drop out.
    EXPECT_EQ(found, (QStringList{u"Plain cafe"_s, u"Café in Zürich"_s, u"Œuvres du café"_s,
                                  u"咖啡 cafe"_s, u"<b>Ca</b>fé open"_s, u"Caf&#233; menu"_s,
                                  u"Tea &amp; cafe"_s, u"Ca<i>fe</i> closed"_s, u"Cafè & more"_s,
                                  u"Càfe at noon"_s}));
}

// Typing on narrows the last matches instead of testing every item: it must find exactly what
// a fresh filter finds, also after a deletion and after the tree changed.
TEST(TreeFilter, NarrowingFindsWhatAFreshFilterFinds)
{
    // Mixed case, accents and the cedilla make folded matches overlap heavily across random
    // titles.
    const QStringList syllables = {u"ca"_s, u"fé"_s, u"Fe"_s, u"ra"_s, u"ÇA"_s, u"lé"_s,
                                   u"e"_s,  u" "_s,  u"on"_s, u"Ö"_s,  u"o"_s};
    // The fixed seed makes the generated tree the same on every run.
    QRandomGenerator random(27);
    const auto title = [&] {
        QString text;
        for (int n = 0; n < 5; ++n)
            text += syllables[int(random.bounded(quint32(syllables.size())))];
        return text;
    };
    NewsTree tree;
    for (int g = 0; g < 3; ++g) {
        NewsNode *group = tree.addGroup(u"G%1X"_s.arg(g), u"Group"_s, u"GROUP"_s, u"group"_s);
        for (int s = 0; s < 4; ++s) {
            const QString siteId = u"S%1%2X"_s.arg(g).arg(s);
            NewsNode *subscription = tree.addSubscription(group, siteId, siteId, siteId, u"site"_s);
            QStringList titles;
            for (int i = 0; i < 60; ++i)
                titles << title();
            addItems(tree, subscription, titles);
        }
    }
    // Brute force in tree order: fold every item title and test containment, with no narrowing.
    const auto reference = [&](const QString &text) {
        QList<NewsNode *> items;
        const QString needle = foldForMatching(text);
        for (int g = 0; g < tree.rootCount(); ++g)
            for (int s = 0; s < tree.root(g)->childCount(); ++s)
                for (int i = 0; i < tree.root(g)->child(s)->childCount(); ++i) {
                    NewsNode *item = tree.root(g)->child(s)->child(i);
                    if (foldForMatching(item->text()).contains(needle))
                        items << item;
                }
        return items;
    };

    TreeFilter typing;
    // The keystrokes grow the text, shrink it back, change its first letter and jump to unrelated
    // text, so a narrowed result must still equal a fresh one each time.
    const QStringList keystrokes = {u"c"_s,   u"ca"_s, u"caf"_s, u"cafe"_s,
                                    u"caf"_s, u"ça"_s, u"çaf"_s, u"o"_s};
    for (const QString &text : keystrokes) {
        SCOPED_TRACE(text.toStdString());
        typing.apply(tree, text);
        EXPECT_EQ(shownItems(typing), reference(text));
    }
    // A changed tree is searched afresh, not narrowed.
    tree.setText(tree.item(u"S00X"_s, 1), u"o o o"_s);
    // Without this call the next apply could narrow stale matches that miss the edited title.
    typing.treeChanged();
    typing.apply(tree, u"o o"_s);
    EXPECT_EQ(shownItems(typing), reference(u"o o"_s));
    // The edited title "o o o" guarantees the comparison is over a non-empty result.
    EXPECT_FALSE(reference(u"o o"_s).isEmpty());
}
