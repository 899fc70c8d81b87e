#pragma once

#include "core/channel_details.h"
#include "core/compact_text.h"
#include "core/store_value.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brindle {

class HiveDatabase;

// The cached items of one hive, in two tables of their own rather than as keys: "items" holds
// an item's long values by a number that stays the item's for as long as it is cached, and
// "item_states" the short part a tree build and a mark need (the item's position, its title and
// its tag), ordered by subscription and position. A merge that finds an item again only gives
// it its new position there; the item's row is written only when its values changed.
//
// Subscriptions are named by their identifiers, compared without case like keys. A value reads
// as the store's values do: a string, a number (as a version-2 store may hold) or missing, an
// empty string included. Writes follow the hive's rules for batches, locks and full disks.
class ItemTable
{
public:
    // Title .. Releasedate as ItemDetails numbers them, then the tag.
    static constexpr int tagColumn = ItemDetails::fieldCount;
    static constexpr int columnCount = ItemDetails::fieldCount + 1;
    using Values = std::array<StoreValue, columnCount>;
    // The column a value name stands for (any case), -1 for a name items do not keep.
    static int columnOf(const QString &valueName);
    // Whether a stored value is what writing the text would store.
    static bool holds(const StoreValue &stored, const QString &text);

    explicit ItemTable(HiveDatabase &database);
    ~ItemTable();
    ItemTable(const ItemTable &) = delete;
    ItemTable &operator=(const ItemTable &) = delete;

    StoreValue value(const QString &site, int position, int column);
    // Writes a text into an item that exists.
    void setText(const QString &site, int position, int column, const QString &text);
    // Writes the texts into the item at position, making it when missing.
    void setTexts(const QString &site, int position,
                  const std::vector<std::pair<int, QString>> &texts);
    void removeItem(const QString &site, int position);
    // Every item of the subscription goes.
    void removeAll(const QString &site);

    // Every item's title and tag, in order of position: what the news tree is built from. The
    // title comes as the tree keeps it; a tag equal to the one before is the same value again.
    using TitleVisitor =
        std::function<void(int position, CompactText &&title, const StoreValue &tag)>;
    void visitTitlesAndTags(const QString &site, const TitleVisitor &visit);

    // What a merge needs of an item as it is stored.
    struct Stored
    {
        int position = 0;
        qint64 id = 0;
        Values values;
    };
    // The items of the subscription at positions first..last, in order.
    std::vector<Stored> stored(const QString &site, int first, int last);

    // The steps a merge stores with. Positions are the item numbers; an item that keeps its
    // number is found again by its id.
    // A new item's long values (its title and tag go with place); its id.
    qint64 add(const ItemDetails &details);
    // Writes the long values that differ from those stored.
    void update(qint64 id, const ItemDetails &details, const Values &stored);
    // The item's long values go (its position is written over or cut off).
    void drop(qint64 id);
    // Puts the item at position with that title and tag.
    void place(const QString &site, int position, qint64 id, const QString &title,
               const QString &tag);
    // Positions after last go (the merge drops the items that were there).
    void cutAfter(const QString &site, int last);

    // Where the tag of the items at positions first..last reads `from` (missing reads as an
    // empty text), `to` is written over it: the first start settles new items with these,
    // in one write.
    struct TagRun
    {
        QString site;
        int first = 0;
        int last = 0;
        QString from;
        QString to;
    };
    void replaceTags(const std::vector<TagRun> &runs);

    // Creates the tables in a database being brought to the layout that has them, moving the
    // items kept as keys below subscriptionsPath (case-folded) into them. Counts what moved.
    static bool createTables(sqlite3 *db);
    static bool moveItemKeys(sqlite3 *db, const QByteArray &subscriptionsPath, qint64 &items,
                             qint64 &subscriptions);

    // Finalises the prepared statements; the connection is about to close.
    void releaseStatements();

private:
    sqlite3_stmt *statement(int which, const char *sql);
    bool readable();
    // Runs body as one write of the hive; body says whether its steps succeeded.
    void write(const std::function<bool()> &body);
    bool step(sqlite3_stmt *statement);
    qint64 idAt(const QByteArray &site, int position, bool &ok);

    HiveDatabase &m_db;
    std::vector<sqlite3_stmt *> m_statements;
};

} // namespace brindle
