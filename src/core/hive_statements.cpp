// HiveDatabase: preparing statements, the caches of those made for a number of values, and
// running one with its result looked at.
#include "core/hive_database.h"

#include "core/hive_sql.h"

#include <sqlite3.h>

namespace brindle {

bool HiveDatabase::prepare(const char *sql, sqlite3_stmt **statement)
{
    return check(sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr));
}

sqlite3_stmt *HiveDatabase::cachedStatement(QHash<int, sqlite3_stmt *> &cache, int variant,
                                            const std::function<QByteArray()> &makeSql)
{
    sqlite3_stmt *&statement = cache[variant];
    if (!statement && !prepare(makeSql().constData(), &statement)) {
        cache.remove(variant);
        return nullptr;
    }
    return statement;
}

bool HiveDatabase::prepareStatements()
{
    // Writes name the key by its path inside the statement, so each stays one atomic step.
    return prepare("SELECT type, value FROM vals WHERE key=?1 AND folded=?2", &m_get) &&
           prepare("INSERT INTO vals(key, folded, name, type, value) SELECT id, ?2, ?5, ?3, ?4 "
                   "FROM keys WHERE folded=?1 ON CONFLICT(key, folded) DO UPDATE SET "
                   "type=excluded.type, value=excluded.value",
                   &m_set) &&
           prepare("INSERT INTO vals(key, folded, name, type, value) VALUES(?1, ?2, ?5, ?3, ?4) "
                   "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, "
                   "value=excluded.value",
                   &m_setById) &&
           prepare("SELECT id FROM keys WHERE folded=?1", &m_keyId) &&
           prepare("INSERT OR IGNORE INTO keys(folded, name) VALUES(?1, ?2)", &m_insertKey) &&
           prepare("SELECT 1 FROM keys WHERE folded>?1 AND folded<?2 LIMIT 1", &m_hasSubkey) &&
           prepare("DELETE FROM vals WHERE key=(SELECT id FROM keys WHERE folded=?1)",
                   &m_deleteKeyValues) &&
           prepare("DELETE FROM keys WHERE folded=?1", &m_deleteKey) &&
           prepare("UPDATE OR IGNORE keys SET folded=?2, name=?3 WHERE folded=?1", &m_renameKey) &&
           prepare("SELECT folded, name, type, value FROM vals WHERE key=?1 ORDER BY folded",
                   &m_keyValues) &&
           prepare("DELETE FROM vals WHERE key=(SELECT id FROM keys WHERE folded=?1) AND "
                   "folded=?2",
                   &m_deleteValue) &&
           prepare("PRAGMA data_version", &m_dataVersion);
}

bool HiveDatabase::exec(const char *sql)
{
    return check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

bool HiveDatabase::check(int resultCode)
{
    const int primary = resultCode & 0xFF;
    if (resultCode != SQLITE_OK && resultCode != SQLITE_ROW && resultCode != SQLITE_DONE)
        m_lastError = resultCode;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        // Never write into a damaged file again; reads give missing from now on. The
        // connection is closed at the next call, when no statement is in use any more.
        m_state = State::Unusable;
    }
    return resultCode == SQLITE_OK || resultCode == SQLITE_ROW || resultCode == SQLITE_DONE;
}

bool HiveDatabase::stepDone(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return check(rc);
}

sqlite3_stmt *HiveDatabase::setStringsStatement(int rows)
{
    return cachedStatement(m_setStrings, rows, [rows]() -> QByteArray {
        // Rows in one statement are written in their order, a later one over an earlier one of
        // the same name, as separate statements would.
        QByteArray sql = "INSERT INTO vals(key, folded, name, type, value) VALUES";
        for (int row = 0; row < rows; ++row) {
            const int column = 2 + 3 * row;
            sql += (row > 0 ? ",(?1,?" : "(?1,?") + QByteArray::number(column) + ",?" +
                   QByteArray::number(column + 1) + ',' + QByteArray::number(TypeString) + ",?" +
                   QByteArray::number(column + 2) + ')';
        }
        // A value written over keeps the spelling it was first written with.
        return sql + " ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, "
                     "value=excluded.value";
    });
}

} // namespace brindle
