// HiveDatabase: reading and writing one value, making, deleting and renaming keys.
#include "core/hive_database.h"

#include "core/hive_sql.h"

#include <sqlite3.h>

namespace brindle {

using hivesql::bindText;
using hivesql::columnValue;
using hivesql::StatementScope;
using hivesql::subkeyCeiling;
using hivesql::subkeyFloor;

namespace {

constexpr qsizetype kRememberedKeys = 16384;

// The key name at position index (from 0) of a path.
QByteArray spelledName(const QByteArray &path, qsizetype index)
{
    qsizetype from = 0;
    for (qsizetype k = 0; k < index && from >= 0; ++k) {
        from = path.indexOf('\\', from);
        from = from < 0 ? -1 : from + 1;
    }
    if (from < 0)
        return {};
    const qsizetype to = path.indexOf('\\', from);
    return path.mid(from, to < 0 ? -1 : to - from);
}

} // namespace

StoreValue HiveDatabase::getValue(const QByteArray &path, const QByteArray &name)
{
    if (!ensureOpen())
        return {};
    beginSharedRead();
    // Like key numbers, values are remembered only while a transaction keeps others' writes out.
    const bool remember = m_inSharedRead || m_inBatch;
    if (remember) {
        if (const StoreValue *known = m_values.find(path, name))
            return *known;
    }
    StoreValue value;
    bool failed = false;
    if (const std::optional<qint64> key = keyId(path, &failed)) {
        StatementScope scope(m_get);
        sqlite3_bind_int64(m_get, 1, *key);
        bindText(m_get, 2, name);
        const int rc = sqlite3_step(m_get);
        if (rc == SQLITE_ROW)
            value = columnValue(m_get, 0);
        else
            failed = !check(rc);
    }
    if (remember && !failed)
        m_values.remember(path, name, value);
    return value;
}

void HiveDatabase::setValue(const QByteArray &path, const QByteArray &name,
                            const QByteArray &spelling, int type, const QVariant &value)
{
    if (!writable())
        return;
    endSharedRead();
    m_values.forget(path, name);
    // Inside a batch no other connection can change the keys, so the key's number, looked up
    // once for all its values, stands in for its path. Alone, the statement looks the path up
    // itself and stays one atomic step.
    sqlite3_stmt *statement = m_set;
    if (m_inBatch) {
        const std::optional<qint64> key = keyId(path);
        if (!key)
            return; // values are written under keys that exist only
        statement = m_setById;
        sqlite3_bind_int64(statement, 1, *key);
    } else {
        bindText(statement, 1, path);
    }
    bindText(statement, 2, name);
    bindText(statement, 5, spelling);
    sqlite3_bind_int(statement, 3, type);
    QByteArray text;
    if (type == TypeString) {
        text = value.toString().toUtf8();
        bindText(statement, 4, text);
    } else {
        sqlite3_bind_int(statement, 4, value.toInt());
    }
    stepWrite(statement);
}

void HiveDatabase::setString(const QByteArray &path, const QByteArray &name,
                             const QByteArray &spelling, const QString &text)
{
    setValue(path, name, spelling, TypeString, text);
}

void HiveDatabase::setNumber(const QByteArray &path, const QByteArray &name,
                             const QByteArray &spelling, qint32 number)
{
    setValue(path, name, spelling, TypeNumber, number);
}

std::optional<qint64> HiveDatabase::keyId(const QByteArray &path, bool *failed)
{
    // Numbers are remembered only within one shared read or batch, which no other writer can
    // change.
    const bool remember = m_inSharedRead || m_inBatch;
    if (remember) {
        const auto known = m_keyIds.constFind(path);
        if (known != m_keyIds.constEnd())
            return *known;
    }
    StatementScope scope(m_keyId);
    bindText(m_keyId, 1, path);
    const int rc = sqlite3_step(m_keyId);
    const bool ok = check(rc);
    if (failed)
        *failed = !ok;
    if (rc != SQLITE_ROW)
        return std::nullopt;
    const qint64 id = sqlite3_column_int64(m_keyId, 0);
    if (remember)
        rememberKeyId(path, id);
    return id;
}

void HiveDatabase::rememberKeyId(const QByteArray &path, qint64 id)
{
    // Bounded, so that walking a huge store does not pile up every path it ever met.
    if (m_keyIds.size() >= kRememberedKeys)
        m_keyIds.clear();
    m_keyIds.insert(path, id);
}

bool HiveDatabase::createKey(const QByteArray &path, const QByteArray &spelling)
{
    if (!writable())
        return false;
    endSharedRead();
    if (keyId(path))
        return false;
    if (!beginWrite())
        return false;
    // Deepest first, up to the first key that is there already; the root always is.
    bool ok = true;
    qint64 created = 0;
    qsizetype end = path.size();
    while (ok && end > 0) {
        const QByteArray prefix = path.left(end);
        // Folding keeps the backslashes: the key's own name is the same part of the spelling.
        const QByteArray name = spelledName(spelling, prefix.count('\\'));
        bindText(m_insertKey, 1, prefix);
        bindText(m_insertKey, 2, name);
        ok = stepDone(m_insertKey);
        if (ok && sqlite3_changes(m_db) == 0)
            break;
        if (ok && end == path.size())
            created = sqlite3_last_insert_rowid(m_db);
        end = path.lastIndexOf('\\', end - 1);
    }
    const bool made = endWrite(ok) && created > 0;
    // Its values usually follow at once.
    if (made && m_inBatch)
        rememberKeyId(path, created);
    return made;
}

void HiveDatabase::deleteKey(const QByteArray &path)
{
    if (path.isEmpty() || !writable())
        return;
    endSharedRead();
    if (!beginWrite())
        return;
    bool ok = true;
    const bool hasSubkey = hasSubkeys(path, ok);
    // A key with subkeys stays: no failure, simply nothing to do.
    if (ok && !hasSubkey) {
        bindText(m_deleteKeyValues, 1, path);
        ok = stepDone(m_deleteKeyValues);
    }
    if (ok && !hasSubkey) {
        bindText(m_deleteKey, 1, path);
        ok = stepDone(m_deleteKey);
    }
    m_keyIds.remove(path);
    m_values.clear(); // its values, and a key is deleted seldom
    endWrite(ok);
}

bool HiveDatabase::hasSubkeys(const QByteArray &path, bool &ok)
{
    StatementScope scope(m_hasSubkey);
    const QByteArray floor = subkeyFloor(path);
    const QByteArray ceiling = subkeyCeiling(path);
    bindText(m_hasSubkey, 1, floor);
    bindText(m_hasSubkey, 2, ceiling);
    const int rc = sqlite3_step(m_hasSubkey);
    ok = check(rc);
    return rc != SQLITE_DONE;
}

bool HiveDatabase::moveKey(const QByteArray &from, const QByteArray &to, const QByteArray &spelling)
{
    // A key's subkeys are named by its path, so only a key without them can simply be renamed.
    const qsizetype parentEnd = from.lastIndexOf('\\');
    if (from.isEmpty() || to.isEmpty() || parentEnd != to.lastIndexOf('\\') ||
        !to.startsWith(QByteArrayView(from).first(parentEnd + 1)) || !writable())
        return false;
    endSharedRead();
    if (!beginWrite())
        return false;
    bool ok = true;
    bool moved = false;
    if (!hasSubkeys(from, ok) && ok) {
        bindText(m_renameKey, 1, from);
        bindText(m_renameKey, 2, to);
        const QByteArray name = spelledName(spelling, to.count('\\'));
        bindText(m_renameKey, 3, name);
        // A new path that is taken leaves the key as it was ("OR IGNORE").
        ok = stepDone(m_renameKey);
        moved = ok && sqlite3_changes(m_db) > 0;
    }
    if (moved) {
        m_keyIds.remove(from);
        m_keyIds.remove(to);
        m_values.clear();
    }
    return endWrite(ok) && moved;
}

void HiveDatabase::deleteValue(const QByteArray &path, const QByteArray &name)
{
    if (!writable())
        return;
    endSharedRead();
    m_values.forget(path, name);
    bindText(m_deleteValue, 1, path);
    bindText(m_deleteValue, 2, name);
    stepWrite(m_deleteValue);
}

} // namespace brindle
