// HiveDatabase: the tables of each schema version and the steps from one to the next.
#include "core/hive_database.h"

#include "core/item_table.h"

#include <sqlite3.h>

namespace brindle {

bool HiveDatabase::migrate(int fromVersion)
{
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    if (fromVersion < 1) {
        // Values hang off a key's number, so that a look-up compares a number and a short
        // name rather than the long path every key of a subscription shares. Names are looked
        // up by their case-folded form and keep the spelling they were first written with.
        ok = exec("CREATE TABLE keys(id INTEGER PRIMARY KEY, folded TEXT NOT NULL UNIQUE, "
                  "name TEXT NOT NULL)") &&
             exec("CREATE TABLE vals(key INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT "
                  "NULL, type INTEGER NOT NULL, value, PRIMARY KEY(key, folded)) WITHOUT ROWID") &&
             exec("INSERT INTO keys(folded, name) VALUES('', '')");
    } else if (fromVersion < 2) {
        // Version 1 kept the folded names only: they become the spelling as well. A key's name
        // is the last part of its path (rtrim drops everything after the last backslash).
        ok = exec("CREATE TABLE keys2(id INTEGER PRIMARY KEY, folded TEXT NOT NULL UNIQUE, "
                  "name TEXT NOT NULL)") &&
             exec("INSERT INTO keys2(id, folded, name) SELECT id, path, substr(path, "
                  "length(rtrim(path, replace(path, '\\', ''))) + 1) FROM keys") &&
             exec("CREATE TABLE vals2(key INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT "
                  "NULL, type INTEGER NOT NULL, value, PRIMARY KEY(key, folded)) WITHOUT ROWID") &&
             exec("INSERT INTO vals2(key, folded, name, type, value) SELECT key, name, name, "
                  "type, value FROM vals") &&
             exec("DROP TABLE vals") && exec("DROP TABLE keys") &&
             exec("ALTER TABLE keys2 RENAME TO keys") && exec("ALTER TABLE vals2 RENAME TO vals");
    }
    qint64 items = 0;
    qint64 subscriptions = 0;
    if (fromVersion < 3) {
        // Items leave the keys for tables of their own. The index of their titles and tags
        // among the values has nothing left to index.
        ok = ok && ItemTable::createTables(m_db) &&
             ItemTable::moveItemKeys(m_db, subscriptionsPath, items, subscriptions) &&
             exec("DROP INDEX IF EXISTS vals_shown");
    }
    ok = ok && exec("PRAGMA user_version=3");
    if (ok && items > 0) {
        m_upgradeNote = QStringLiteral("The settings store %1 was brought to the new layout: "
                                       "%2 items of %3 subscriptions moved to tables of their own")
                            .arg(m_fileName)
                            .arg(items)
                            .arg(subscriptions);
    }
    if (!ok) {
        // A file this program cannot bring to its layout stays as it was and reads as
        // unreadable; a lock or a full disk may let it through another time.
        const int code = sqlite3_errcode(m_db);
        m_lastError = code;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED && code != SQLITE_FULL &&
            code != SQLITE_IOERR && code != SQLITE_CANTOPEN)
            m_state = State::Unusable;
        m_upgradeNote.clear();
        return false;
    }
    return exec("COMMIT");
}

} // namespace brindle
