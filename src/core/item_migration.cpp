#include "core/item_table.h"

#include "core/hive_sql.h"

#include <sqlite3.h>

#include <limits>
#include <vector>

// Bringing a store whose items are keys (a subscription's key with a subkey named by each item's
// number, the item's values below it) to the layout with tables of their own.
namespace brindle {
namespace {

bool exec(sqlite3 *db, const QByteArray &sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The item number a key name stands for: digits from 1 up without a leading zero, within 32
// bits; 0 for any other name.
int itemNumber(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 10 || name.front() == '0')
        return 0;
    qint64 number = 0;
    for (const char ch : name) {
        if (ch < '0' || ch > '9')
            return 0;
        number = number * 10 + (ch - '0');
    }
    return number <= std::numeric_limits<qint32>::max() ? int(number) : 0;
}

// The stored value named (case-folded) of the moving key, as the store reads it: a string
// (an empty one is missing), a number, or missing for a type that does not match its value.
QByteArray valueOf(const QByteArray &folded)
{
    return "(SELECT CASE WHEN v.type = 1 AND typeof(v.value) = 'text' AND v.value <> '' THEN "
           "v.value WHEN v.type = 4 AND typeof(v.value) = 'integer' THEN v.value END FROM vals v "
           "WHERE v.key = m.key AND v.folded = '" +
           folded + "')";
}

QByteArray columnName(int field)
{
    return ItemDetails::valueName(field).toLower().toLatin1();
}

} // namespace

bool ItemTable::createTables(sqlite3 *db)
{
    QByteArray columns;
    for (int field = 1; field < ItemDetails::fieldCount; ++field)
        columns += ", " + columnName(field);
    // No types: a value keeps the kind it was written with, as the store's values do.
    return exec(db, "CREATE TABLE items(id INTEGER PRIMARY KEY" + columns + ")") &&
           exec(db, "CREATE TABLE item_states(site TEXT NOT NULL, position INTEGER NOT NULL, "
                    "item INTEGER NOT NULL, title, tag, PRIMARY KEY(site, position)) "
                    "WITHOUT ROWID");
}

bool ItemTable::moveItemKeys(sqlite3 *db, const QByteArray &subscriptionsPath, qint64 &items,
                             qint64 &subscriptions)
{
    items = 0;
    subscriptions = 0;
    if (!exec(db, "CREATE TEMP TABLE moving(key INTEGER PRIMARY KEY, site TEXT NOT NULL, "
                  "position INTEGER NOT NULL)"))
        return false;
    // The item keys are found here rather than in SQL: the rule for an item's number is ours.
    sqlite3_stmt *keys = nullptr;
    sqlite3_stmt *insert = nullptr;
    bool ok =
        sqlite3_prepare_v2(
            db, "SELECT id, folded FROM keys WHERE folded > ?1 AND folded < ?2 ORDER BY folded", -1,
            &keys, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "INSERT INTO moving(key, site, position) VALUES(?1, ?2, ?3)", -1,
                           &insert, nullptr) == SQLITE_OK;
    const QByteArray floor = hivesql::subkeyFloor(subscriptionsPath);
    const QByteArray ceiling = hivesql::subkeyCeiling(subscriptionsPath);
    if (ok) {
        sqlite3_bind_text(keys, 1, floor.constData(), int(floor.size()), SQLITE_STATIC);
        sqlite3_bind_text(keys, 2, ceiling.constData(), int(ceiling.size()), SQLITE_STATIC);
    }
    int rc = SQLITE_ROW;
    QByteArray lastSite;
    while (ok && (rc = sqlite3_step(keys)) == SQLITE_ROW) {
        const QByteArrayView path = hivesql::columnBytes(keys, 1);
        const QByteArrayView below = path.sliced(floor.size());
        const qsizetype slash = below.indexOf('\\');
        if (slash <= 0 || below.sliced(slash + 1).contains('\\'))
            continue; // the subscription's own key, or deeper than an item
        const int number = itemNumber(below.sliced(slash + 1));
        if (number == 0)
            continue;
        const QByteArrayView site = below.first(slash);
        if (site != lastSite) {
            lastSite = site.toByteArray();
            ++subscriptions;
        }
        sqlite3_bind_int64(insert, 1, sqlite3_column_int64(keys, 0));
        sqlite3_bind_text(insert, 2, site.data(), int(site.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, number);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        ++items;
    }
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(keys);
    sqlite3_finalize(insert);
    if (!ok)
        return false;

    // An item keeps its key's number as its id.
    QByteArray columns;
    QByteArray values;
    QByteArray names = "'title', 'tag'";
    for (int field = 1; field < ItemDetails::fieldCount; ++field) {
        columns += ", " + columnName(field);
        values += ", " + valueOf(columnName(field));
        names += ", '" + columnName(field) + '\'';
    }
    return exec(db,
                "INSERT INTO items(id" + columns + ") SELECT m.key" + values + " FROM moving m") &&
           exec(db, "INSERT INTO item_states(site, position, item, title, tag) SELECT m.site, "
                    "m.position, m.key, " +
                        valueOf("title") + ", " + valueOf("tag") + " FROM moving m") &&
           // The values moved go from the keys; a key left with nothing goes too.
           exec(db, "DELETE FROM vals WHERE key IN (SELECT key FROM moving) AND folded IN (" +
                        names + ")") &&
           exec(db, "DELETE FROM keys WHERE id IN (SELECT key FROM moving) AND NOT EXISTS "
                    "(SELECT 1 FROM vals WHERE vals.key = keys.id) AND NOT EXISTS (SELECT 1 "
                    "FROM keys below WHERE below.folded > keys.folded || '\\' AND below.folded "
                    "< keys.folded || ']')") &&
           exec(db, "DROP TABLE moving");
}

} // namespace brindle
