#include "core/hive_database.h"

#include "core/private_modes.h"
#include "core/wal_checkpointer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace brindle {
namespace {

constexpr char kMemory[] = ":memory:";
constexpr int kBusyTimeoutMs = 1000;
// After a write found the file locked, writes within this time fail at once instead of each
// waiting kBusyTimeoutMs again: a lock held by another process would otherwise make every
// value of a start-up or a merge wait its second.
constexpr qint64 kLockedOutMs = 3000;
// How long reads may share one snapshot before another process's writes must show.
constexpr qint64 kSharedReadMs = 20;
constexpr qsizetype kRememberedKeys = 16384;
// The values of every key that the compact index holds, case-folded, in the index's order.
const char *const kShownNames[] = {"tag", "title"};

// "?first,?first+1,..." for count parameters.
QByteArray numberedParameters(int first, int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += (i > 0 ? ",?" : "?") + QByteArray::number(first + i);
    return list;
}

bool isShownName(const QByteArray &name)
{
    return std::any_of(std::begin(kShownNames), std::end(kShownNames),
                       [&name](const char *known) { return name == known; });
}

// Keys numbered at most this far apart are read in one scan, which passes over the values of
// the keys numbered between them: a few such rows cost about what one look-up does.
constexpr qint64 kRangeGap = 16;
// Values setStrings writes with one statement, at most.
constexpr std::size_t kValuesPerStatement = 16;
// Values the range read's buffer keeps between reads, at most.
constexpr std::size_t kKeptRangeValues = 65536;

// The condition of the compact index, also written into every query that reads it: the query
// planner takes the index only for a query that repeats it.
QByteArray shownCondition()
{
    QByteArray condition = "folded IN (";
    for (const char *name : kShownNames)
        condition += (condition.endsWith('(') ? "'" : ",'") + QByteArray(name) + '\'';
    return condition + ')';
}

// Unbinds, resets and so releases the read lock of a statement whatever way the caller leaves.
class StatementScope
{
public:
    explicit StatementScope(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementScope() { sqlite3_reset(m_statement); }
    StatementScope(const StatementScope &) = delete;
    StatementScope &operator=(const StatementScope &) = delete;

private:
    sqlite3_stmt *m_statement;
};

void bindText(sqlite3_stmt *statement, int index, const QByteArray &utf8)
{
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_STATIC);
}

// A text column's bytes as they are stored, valid until the statement steps on.
QByteArrayView columnBytes(sqlite3_stmt *statement, int column)
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
    return QByteArrayView(data, sqlite3_column_bytes(statement, column));
}

// The range of paths of every key below path: above "path\" and below "path]".
QByteArray subkeyFloor(const QByteArray &path)
{
    return path + '\\';
}
QByteArray subkeyCeiling(const QByteArray &path)
{
    return path + ']';
}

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

// The value in the columns from typeColumn on (type, value) of the current row; an empty string,
// a type that does not match its value and no row at all (a null type) read as missing.
StoreValue columnValue(sqlite3_stmt *statement, int typeColumn)
{
    const int valueColumn = typeColumn + 1;
    switch (sqlite3_column_int(statement, typeColumn)) {
    case TypeString: {
        if (sqlite3_column_type(statement, valueColumn) != SQLITE_TEXT)
            return {};
        const char *text =
            reinterpret_cast<const char *>(sqlite3_column_text(statement, valueColumn));
        const int bytes = sqlite3_column_bytes(statement, valueColumn);
        if (bytes == 0)
            return {}; // an empty string reads as missing
        return StoreValue::fromString(QString::fromUtf8(text, bytes));
    }
    case TypeNumber:
        if (sqlite3_column_type(statement, valueColumn) != SQLITE_INTEGER)
            return {};
        return StoreValue::fromNumber(
            static_cast<qint32>(sqlite3_column_int64(statement, valueColumn)));
    default:
        return {};
    }
}

} // namespace

HiveDatabase::HiveDatabase(QString fileName) : m_fileName(std::move(fileName)) {}

HiveDatabase::~HiveDatabase()
{
    close();
}

bool HiveDatabase::isAvailable()
{
    return ensureOpen();
}

qint64 HiveDatabase::dataVersion()
{
    if (!ensureOpen())
        return -1;
    if (m_batchDepth == 0)
        endSharedRead(); // a snapshot would hide what others committed since
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    const qint64 version =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return version;
}

void HiveDatabase::waitForCheckpoint()
{
    if (m_checkpointer)
        m_checkpointer->waitUntilIdle();
}

bool HiveDatabase::ensureOpen()
{
    if (m_state == State::Open)
        return true;
    if (m_state == State::Unusable) {
        close();
        return false;
    }
    if (!openDatabase()) {
        m_openFailure = m_state == State::Unusable ? QString() : describeOpenFailure();
        close();
        return false;
    }
    m_openFailure.clear();
    m_state = State::Open;
    return true;
}

QString HiveDatabase::describeOpenFailure() const
{
    const int primary = m_lastError & 0xFF;
    if (primary != SQLITE_FULL && primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN)
        return QString();
    // Opening writes: the log and its index are made and sized before the first read.
    const int error = m_db ? sqlite3_system_errno(m_db) : 0;
    if (primary == SQLITE_FULL || error == ENOSPC || error == EDQUOT || error == EFBIG)
        return QStringLiteral("no space left to open or write it");
    return QStringLiteral("it could not be opened (") +
           QString::fromUtf8(sqlite3_errstr(m_lastError)) + u')';
}

bool HiveDatabase::fileLooksUsable() const
{
    QFile file(m_fileName);
    if (!file.exists()) {
        const QFileInfo info(m_fileName);
        return makePrivatePath(info.absolutePath());
    }
    if (!QFileInfo(m_fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // An empty file is a database that was created and never written.
    const QByteArray header = file.read(100);
    if (header.isEmpty())
        return true;
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return false;
    // A file cut short (a full disk, a copy that broke off) still opens, and reads as empty
    // only here and there. The header's page count is valid when its change counter matches,
    // and without a write-ahead log no checkpoint can be growing the file just now.
    const auto number = [&header](int offset, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(header.at(offset + i));
        return quint64(value);
    };
    const quint64 pageSize = number(16, 2) == 1 ? 65536 : number(16, 2);
    const bool countValid = number(24, 4) == number(92, 4);
    if (countValid && !QFileInfo::exists(m_fileName + QStringLiteral("-wal")) &&
        quint64(file.size()) < number(28, 4) * pageSize)
        return false;
    return true;
}

bool HiveDatabase::openDatabase()
{
    // Memory statistics cost a global mutex on every allocation, and nothing reads them. This
    // only works before SQLite's first use in the process; later it is refused, harmlessly.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(configured);

    const bool inMemory = m_fileName == QLatin1String(kMemory);
    if (!inMemory && !fileLooksUsable()) {
        m_state = State::Unusable;
        return false;
    }
    // A new file is made private here, before SQLite makes it: its write-ahead log and shared
    // memory files take their mode from it.
    if (!inMemory && !QFileInfo::exists(m_fileName))
        createPrivateFile(m_fileName);
    const bool exists = inMemory || QFileInfo::exists(m_fileName);
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    const QByteArray name = inMemory ? QByteArray(kMemory) : QFile::encodeName(m_fileName);
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        m_state = State::Unusable;
        return false;
    }
    // A file the process may read but not write is of no use: the store always opens for both.
    if (sqlite3_db_readonly(m_db, "main") != 0) {
        m_state = State::Unusable;
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    sqlite3_stmt *version = nullptr;
    if (!check(sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &version, nullptr)))
        return false;
    const int rc = sqlite3_step(version);
    const int current = rc == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_finalize(version);
    if (rc != SQLITE_ROW) {
        check(rc);
        return false;
    }
    if (current > schemaVersion) {
        m_state = State::Unusable; // written by a newer Brindle: leave it alone
        return false;
    }
    if (!inMemory && !exec("PRAGMA journal_mode=WAL"))
        return false;
    if (!inMemory) {
        // In place of the checkpoint a commit would run itself once the log is long.
        m_checkpointer = std::make_unique<WalCheckpointer>(m_fileName);
        sqlite3_wal_hook(
            m_db,
            [](void *checkpointer, sqlite3 *, const char *, int pages) {
                if (pages >= WalCheckpointer::pagesBeforeCheckpoint)
                    static_cast<WalCheckpointer *>(checkpointer)->request();
                return SQLITE_OK;
            },
            m_checkpointer.get());
        // A large merge grows the log past the pages above; once the log starts over, the
        // file is cut back rather than kept at the size of the largest commit ever made.
        const QByteArray limit =
            "PRAGMA journal_size_limit=" + QByteArray::number(WalCheckpointer::logSizeLimit);
        if (!exec(limit.constData()))
            return false;
    }
    // In WAL mode a commit has reached the file system when it returns, which is what a kill
    // of the process needs; NORMAL leaves out only the fsync that guards against power loss.
    // No memory map: a start reads index pages scattered over the whole file, and the kernel
    // maps their neighbours along, so a map shows as hundreds of MiB of resident memory and
    // saves no measurable time over reads into the page cache. A small page cache likewise: a
    // 16 MiB one filled up during an update of 200 feeds and was half of the command's memory;
    // 1 MiB reads and writes as fast as 2 MiB did.
    // Statement journals (a multi-row write inside a batch keeps one) in memory: as files they
    // were created, written and deleted hundreds of times in an update of 200 feeds.
    if (!exec("PRAGMA synchronous=NORMAL") || !exec("PRAGMA mmap_size=0") ||
        !exec("PRAGMA cache_size=-1024") || !exec("PRAGMA temp_store=MEMORY"))
        return false;
    if (current < schemaVersion && !migrate(current))
        return false;
    ensureShownIndex();
    return prepareStatements();
}

void HiveDatabase::ensureShownIndex()
{
    // A start reads the title and tag of every cached item. In the values table they lie among
    // the items' long texts, so reading them would read the whole file; this index holds just
    // them. An older program keeps it up to date like any index, so the schema stays the same.
    // Made once, when a write can get through; until then reads take the table.
    const char *exists = "SELECT 1 FROM sqlite_master WHERE type='index' AND name='vals_shown'";
    const auto present = [this, exists] {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, exists, -1, &statement, nullptr) != SQLITE_OK)
            return false;
        const bool found = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
        return found;
    };
    m_hasShownIndex = present();
    if (m_hasShownIndex)
        return;
    const QByteArray create =
        "CREATE INDEX vals_shown ON vals(key, folded, type, value) WHERE " + shownCondition();
    m_hasShownIndex =
        sqlite3_exec(m_db, create.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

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
    ok = ok && exec("PRAGMA user_version=2");
    if (!ok) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return exec("COMMIT");
}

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
           prepare("SELECT folded, id FROM keys WHERE folded>?1 AND folded<?2 ORDER BY folded",
                   &m_subkeys) &&
           prepare("DELETE FROM vals WHERE key=(SELECT id FROM keys WHERE folded=?1)",
                   &m_deleteKeyValues) &&
           prepare("DELETE FROM keys WHERE folded=?1", &m_deleteKey) &&
           prepare("UPDATE OR IGNORE keys SET folded=?2, name=?3 WHERE folded=?1", &m_renameKey) &&
           prepare("SELECT folded, name, type, value FROM vals WHERE key=?1 ORDER BY folded",
                   &m_keyValues) &&
           prepare("DELETE FROM vals WHERE key=(SELECT id FROM keys WHERE folded=?1) AND "
                   "folded=?2",
                   &m_deleteValue);
}

void HiveDatabase::close()
{
    for (sqlite3_stmt **statement : {&m_get, &m_set, &m_setById, &m_keyId, &m_insertKey,
                                     &m_hasSubkey, &m_subkeys, &m_deleteKeyValues, &m_deleteKey,
                                     &m_renameKey, &m_keyValues, &m_deleteValue, &m_rangeValues}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    for (QHash<int, sqlite3_stmt *> *statements : {&m_subkeyValues, &m_setStrings, &m_dropOthers}) {
        for (sqlite3_stmt *statement : std::as_const(*statements))
            sqlite3_finalize(statement);
        statements->clear();
    }
    m_inSharedRead = false;
    m_inBatch = false;
    m_keyIds.clear();
    m_checkpointer.reset();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    if (m_state == State::Open)
        m_state = State::Closed;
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

void HiveDatabase::beginSharedRead()
{
    if (m_batchDepth > 0 || (m_inSharedRead && m_sharedReadAge.elapsed() < kSharedReadMs))
        return;
    endSharedRead();
    m_keyIds.clear(); // another process may have removed or added keys meanwhile
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_inSharedRead = true;
        m_sharedReadAge.start();
    }
}

void HiveDatabase::endSharedRead()
{
    if (!m_inSharedRead)
        return;
    m_inSharedRead = false;
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

void HiveDatabase::beginBatch()
{
    if (m_batchDepth++ > 0)
        return;
    m_batchFailed = false;
    if (!ensureOpen()) {
        m_batchFailed = true; // an unusable file is never written; that was said at start
        return;
    }
    endSharedRead();
    m_keyIds.clear();
    if (!prepareWrite() || !exec("BEGIN IMMEDIATE")) {
        writeFailed(m_lastError);
        return;
    }
    m_inBatch = true;
}

bool HiveDatabase::endBatch()
{
    if (m_batchDepth == 0)
        return true;
    if (m_batchDepth > 1) {
        --m_batchDepth;
        return !m_batchFailed;
    }
    if (m_inBatch && m_state == State::Open) {
        if (exec("COMMIT"))
            writeSucceeded();
        else
            writeFailed(m_lastError); // rolls back: never leave it open
    } else if (m_inBatch && m_db) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_batchFailed = true;
    }
    m_batchDepth = 0;
    m_inBatch = false;
    m_keyIds.clear();
    return !m_batchFailed;
}

void HiveDatabase::abandonBatch()
{
    if (m_batchDepth == 0 || m_batchFailed)
        return;
    if (m_inBatch && m_db)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inBatch = false;
    m_batchFailed = true;
    m_keyIds.clear();
}

bool HiveDatabase::writable()
{
    return ensureOpen() && !(m_batchDepth > 0 && m_batchFailed);
}

bool HiveDatabase::prepareWrite()
{
    if (m_lockedOut && m_lockedSince.elapsed() >= kLockedOutMs) {
        m_lockedOut = false;
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    }
    return true;
}

void HiveDatabase::writeSucceeded()
{
    if (m_lockedOut) {
        m_lockedOut = false;
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    }
}

void HiveDatabase::writeFailed(int resultCode)
{
    const int primary = resultCode & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        if (!m_lockedOut && m_db)
            sqlite3_busy_timeout(m_db, 0);
        m_lockedOut = true;
        m_lockedSince.start();
    }
    if (m_db && sqlite3_get_autocommit(m_db) == 0 && !m_inSharedRead)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inBatch = false;
    if (m_batchDepth > 0) {
        if (m_batchFailed)
            return; // told once for the whole batch
        m_batchFailed = true;
    }
    if (m_onFailure)
        m_onFailure(m_fileName, QString::fromUtf8(sqlite3_errstr(resultCode)));
}

bool HiveDatabase::beginWrite()
{
    if (!prepareWrite())
        return false;
    // Inside a batch the batch's transaction keeps the operation whole: a step that fails
    // rolls the whole batch back.
    if (m_inBatch)
        return true;
    if (!exec("BEGIN IMMEDIATE")) {
        writeFailed(m_lastError);
        return false;
    }
    return true;
}

bool HiveDatabase::endWrite(bool ok)
{
    if (m_state != State::Open)
        return false;
    if (!ok) {
        // A step that failed leaves nothing of the operation, and nothing of its batch.
        writeFailed(m_lastError);
        return false;
    }
    if (!m_inBatch && !exec("COMMIT")) {
        writeFailed(m_lastError);
        return false;
    }
    writeSucceeded();
    return true;
}

bool HiveDatabase::stepWrite(sqlite3_stmt *statement)
{
    prepareWrite();
    if (!stepDone(statement)) {
        writeFailed(m_lastError);
        return false;
    }
    writeSucceeded();
    return true;
}

StoreValue HiveDatabase::getValue(const QByteArray &path, const QByteArray &name)
{
    if (!ensureOpen())
        return {};
    beginSharedRead();
    const std::optional<qint64> key = keyId(path);
    if (!key)
        return {};
    StatementScope scope(m_get);
    sqlite3_bind_int64(m_get, 1, *key);
    bindText(m_get, 2, name);
    const int rc = sqlite3_step(m_get);
    if (rc != SQLITE_ROW) {
        check(rc);
        return {};
    }
    return columnValue(m_get, 0);
}

void HiveDatabase::setValue(const QByteArray &path, const QByteArray &name,
                            const QByteArray &spelling, int type, const QVariant &value)
{
    if (!writable())
        return;
    endSharedRead();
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

void HiveDatabase::setStrings(const QByteArray &path, const std::vector<NamedText> &values,
                              OtherValues others)
{
    if (values.empty() || !writable())
        return;
    endSharedRead();
    if (!beginWrite())
        return;
    bool ok = true;
    if (const std::optional<qint64> key = keyId(path)) {
        std::vector<QByteArray> &texts = m_writeBuffers.texts;
        texts.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            texts[i] = values[i].text.toUtf8();
        // Only values that differ from what the key holds are written: a merge writes most of
        // an item's values again as they were, and rows left alone cost no page writes.
        bool otherNames = false;
        const std::vector<std::size_t> &changed =
            differingValues(*key, values, texts, others, otherNames, ok);
        // Several values to a statement: a statement's run costs about as much as the row it
        // writes.
        for (std::size_t first = 0; ok && first < changed.size(); first += kValuesPerStatement) {
            const std::size_t rows = std::min(changed.size() - first, kValuesPerStatement);
            sqlite3_stmt *statement = setStringsStatement(int(rows), others);
            if (!(ok = statement != nullptr))
                break;
            sqlite3_bind_int64(statement, 1, *key);
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t i = changed[first + row];
                const int column = 2 + 3 * int(row);
                bindText(statement, column, values[i].name);
                bindText(statement, column + 1, values[i].spelling);
                bindText(statement, column + 2, texts[i]);
            }
            ok = stepDone(statement);
        }
        if (ok && others == OtherValues::Drop && otherNames) {
            sqlite3_stmt *statement = dropOthersStatement(int(values.size()));
            if ((ok = statement != nullptr)) {
                sqlite3_bind_int64(statement, 1, *key);
                for (std::size_t i = 0; i < values.size(); ++i)
                    bindText(statement, int(i) + 2, values[i].name);
                ok = stepDone(statement);
            }
        }
    }
    endWrite(ok);
}

const std::vector<std::size_t> &HiveDatabase::differingValues(qint64 key,
                                                              const std::vector<NamedText> &values,
                                                              const std::vector<QByteArray> &texts,
                                                              OtherValues others, bool &otherNames,
                                                              bool &ok)
{
    WriteBuffers &buffers = m_writeBuffers;
    std::vector<std::size_t> &changed = buffers.changed;
    std::vector<std::size_t> &byName = buffers.byName;
    changed.clear();
    byName.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        byName[i] = i;
    std::sort(byName.begin(), byName.end(),
              [&values](std::size_t a, std::size_t b) { return values[a].name < values[b].name; });
    otherNames = false;
    // A name given twice is written twice, in order, the later over the earlier.
    for (std::size_t k = 1; k < byName.size(); ++k) {
        if (values[byName[k - 1]].name == values[byName[k]].name) {
            for (std::size_t i = 0; i < values.size(); ++i)
                changed.push_back(i);
            otherNames = true;
            return changed;
        }
    }
    // The key's rows come in the order of their names, like byName.
    StatementScope scope(m_keyValues);
    sqlite3_bind_int64(m_keyValues, 1, key);
    std::size_t next = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(m_keyValues)) == SQLITE_ROW) {
        const QByteArrayView folded = columnBytes(m_keyValues, 0);
        while (next < byName.size() && QByteArrayView(values[byName[next]].name) < folded)
            changed.push_back(byName[next++]);
        if (next == byName.size() || QByteArrayView(values[byName[next]].name) != folded) {
            otherNames = true;
            continue;
        }
        const std::size_t i = byName[next++];
        const bool same = sqlite3_column_int(m_keyValues, 2) == TypeString &&
                          sqlite3_column_type(m_keyValues, 3) == SQLITE_TEXT &&
                          columnBytes(m_keyValues, 3) == QByteArrayView(texts[i]) &&
                          (others == OtherValues::Keep ||
                           columnBytes(m_keyValues, 1) == QByteArrayView(values[i].spelling));
        if (!same)
            changed.push_back(i);
    }
    ok = check(rc);
    while (next < byName.size())
        changed.push_back(byName[next++]);
    std::sort(changed.begin(), changed.end());
    return changed;
}

sqlite3_stmt *HiveDatabase::dropOthersStatement(int names)
{
    return cachedStatement(m_dropOthers, names, [names]() -> QByteArray {
        return "DELETE FROM vals WHERE key=?1 AND folded NOT IN (" + numberedParameters(2, names) +
               ')';
    });
}

sqlite3_stmt *HiveDatabase::setStringsStatement(int rows, OtherValues others)
{
    const int variant = rows * 2 + (others == OtherValues::Drop ? 1 : 0);
    return cachedStatement(m_setStrings, variant, [rows, others]() -> QByteArray {
        // Rows in one statement are written in their order, a later one over an earlier one of
        // the same name, as separate statements would.
        QByteArray sql = "INSERT INTO vals(key, folded, name, type, value) VALUES";
        for (int row = 0; row < rows; ++row) {
            const int column = 2 + 3 * row;
            sql += (row > 0 ? ",(?1,?" : "(?1,?") + QByteArray::number(column) + ",?" +
                   QByteArray::number(column + 1) + ',' + QByteArray::number(TypeString) + ",?" +
                   QByteArray::number(column + 2) + ')';
        }
        // A value written over keeps the spelling it was first written with, unless the key is
        // to hold what a key made again would: the spelling of this write then.
        sql += " ON CONFLICT(key, folded) DO UPDATE SET ";
        if (others == OtherValues::Drop)
            sql += "name=excluded.name, ";
        return sql + "type=excluded.type, value=excluded.value";
    });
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

std::optional<qint64> HiveDatabase::keyId(const QByteArray &path)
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
    check(rc);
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

void HiveDatabase::prefetchSubkeys(const QByteArray &path)
{
    if (!ensureOpen())
        return;
    beginSharedRead();
    if (!m_inSharedRead && !m_inBatch)
        return;
    // One ordered scan instead of a search per key: a tree build reads every item key in turn.
    StatementScope scope(m_subkeys);
    const QByteArray floor = subkeyFloor(path);
    const QByteArray ceiling = subkeyCeiling(path);
    bindText(m_subkeys, 1, floor);
    bindText(m_subkeys, 2, ceiling);
    int rc;
    while ((rc = sqlite3_step(m_subkeys)) == SQLITE_ROW) {
        rememberKeyId(columnBytes(m_subkeys, 0).toByteArray(), sqlite3_column_int64(m_subkeys, 1));
    }
    check(rc);
}

sqlite3_stmt *HiveDatabase::subkeyValuesStatement(const QList<QByteArray> &names)
{
    const bool useShownIndex =
        m_hasShownIndex && std::all_of(names.begin(), names.end(), isShownName);
    const int count = int(names.size());
    return cachedStatement(
        m_subkeyValues, count * 2 + (useShownIndex ? 1 : 0), [=]() -> QByteArray {
            // The keys' own index gives them in order of their folded paths; each key's values are
            // then found by its number, so other values of the key, however long, are never read.
            QByteArray sql =
                "SELECT k.folded, v.folded, v.type, v.value FROM keys k LEFT JOIN vals v ";
            if (useShownIndex)
                sql += "INDEXED BY vals_shown ON v." + shownCondition() + " AND ";
            else
                sql += "ON ";
            return sql + "v.key=k.id AND v.folded IN (" + numberedParameters(3, count) +
                   ") WHERE k.folded>?1 AND k.folded<?2 ORDER BY k.folded";
        });
}

void HiveDatabase::readSubkeyValues(const QByteArray &path, const QList<QByteArray> &names,
                                    const SubkeyVisitor &visit)
{
    if (names.isEmpty() || !ensureOpen())
        return;
    beginSharedRead();
    if (readSubkeyValuesInRange(path, names, visit))
        return;
    sqlite3_stmt *statement = subkeyValuesStatement(names);
    if (!statement)
        return;
    StatementScope scope(statement);
    const QByteArray floor = subkeyFloor(path);
    const QByteArray ceiling = subkeyCeiling(path);
    bindText(statement, 1, floor);
    bindText(statement, 2, ceiling);
    for (int i = 0; i < names.size(); ++i)
        bindText(statement, i + 3, names.at(i));
    // A key's rows follow each other: its values are gathered and told when the next key starts.
    QByteArray current;
    bool direct = false;
    std::vector<StoreValue> values;
    const auto tell = [&] {
        if (direct)
            visit(QByteArrayView(current).sliced(floor.size()), values);
    };
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QByteArrayView folded = columnBytes(statement, 0);
        if (folded != QByteArrayView(current)) {
            tell();
            current.resize(folded.size()); // keeps its memory from key to key
            std::memcpy(current.data(), folded.data(), std::size_t(folded.size()));
            // Keys further down (below a subkey) are not asked for.
            direct = !folded.sliced(floor.size()).contains('\\');
            values.assign(std::size_t(names.size()), StoreValue());
        }
        if (!direct || sqlite3_column_type(statement, 1) == SQLITE_NULL)
            continue;
        const QByteArrayView name = columnBytes(statement, 1);
        for (int i = 0; i < names.size(); ++i) {
            if (name == QByteArrayView(names.at(i)))
                values[std::size_t(i)] = columnValue(statement, 2);
        }
    }
    if (check(rc) && !current.isEmpty())
        tell();
}

bool HiveDatabase::readSubkeyValuesInRange(const QByteArray &path, const QList<QByteArray> &names,
                                           const SubkeyVisitor &visit)
{
    if (!m_hasShownIndex || !std::all_of(names.begin(), names.end(), isShownName))
        return false;
    const QByteArray floor = subkeyFloor(path);
    const QByteArray ceiling = subkeyCeiling(path);

    // The buffers are kept from call to call: a start reads thousands of subscriptions, and
    // allocating them afresh for each showed up as much as the reading.
    RangeBuffers &buffers = m_rangeBuffers;
    buffers.names.clear();
    buffers.keys.clear();
    // The keys directly below (their names), in the order of their folded paths.
    {
        StatementScope scope(m_subkeys);
        bindText(m_subkeys, 1, floor);
        bindText(m_subkeys, 2, ceiling);
        int rc;
        while ((rc = sqlite3_step(m_subkeys)) == SQLITE_ROW) {
            const QByteArrayView folded = columnBytes(m_subkeys, 0);
            const QByteArrayView below = folded.sliced(floor.size());
            if (below.contains('\\'))
                continue; // further down: not asked for
            const qint64 id = sqlite3_column_int64(m_subkeys, 1);
            buffers.keys.push_back({buffers.names.size(), below.size(), id});
            buffers.names.append(below);
        }
        if (!check(rc))
            return true;
    }
    const std::size_t count = buffers.keys.size();
    if (count == 0)
        return true;
    // The keys by number, cut into runs of close numbers, each read in one scan. A merge gives
    // a subscription's new items numbers far above the others, so its keys lie in as many runs
    // as it had merges with new items kept; a scan never reaches far into other keys' values.
    buffers.byId.clear();
    for (std::size_t slot = 0; slot < count; ++slot)
        buffers.byId.emplace_back(buffers.keys[slot].id, int(slot));
    std::sort(buffers.byId.begin(), buffers.byId.end());
    buffers.runs.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 || buffers.byId[i].first - buffers.byId[i - 1].first > kRangeGap)
            buffers.runs.push_back(i);
    }
    sqlite3_stmt *statement = rangeValuesStatement();
    if (!statement)
        return false;
    const std::size_t width = std::size_t(names.size());
    buffers.values.assign(count * width, StoreValue());
    for (std::size_t run = 0; run < buffers.runs.size(); ++run) {
        const std::size_t begin = buffers.runs[run];
        const std::size_t end = run + 1 < buffers.runs.size() ? buffers.runs[run + 1] : count;
        const qint64 lowest = buffers.byId[begin].first;
        const qint64 highest = buffers.byId[end - 1].first;
        buffers.slotOfId.assign(std::size_t(highest - lowest) + 1, -1);
        for (std::size_t i = begin; i < end; ++i)
            buffers.slotOfId[std::size_t(buffers.byId[i].first - lowest)] = buffers.byId[i].second;
        StatementScope scope(statement);
        sqlite3_bind_int64(statement, 1, lowest);
        sqlite3_bind_int64(statement, 2, highest);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const int slot =
                buffers.slotOfId[std::size_t(sqlite3_column_int64(statement, 0) - lowest)];
            if (slot < 0)
                continue;
            const QByteArrayView name = columnBytes(statement, 1);
            for (std::size_t i = 0; i < width; ++i) {
                if (name == QByteArrayView(names.at(qsizetype(i))))
                    buffers.values[std::size_t(slot) * width + i] = columnValue(statement, 2);
            }
        }
        if (!check(rc))
            return true;
    }
    std::vector<StoreValue> told;
    for (std::size_t slot = 0; slot < count; ++slot) {
        const RangeKey &key = buffers.keys[slot];
        const auto first = buffers.values.begin() + std::ptrdiff_t(slot * width);
        told.assign(std::make_move_iterator(first),
                    std::make_move_iterator(first + std::ptrdiff_t(width)));
        visit(QByteArrayView(buffers.names).sliced(key.offset, key.size), told);
    }
    // One very large subscription does not keep its buffers' memory for the rest of the run.
    if (buffers.values.capacity() > kKeptRangeValues)
        buffers = RangeBuffers();
    return true;
}

sqlite3_stmt *HiveDatabase::rangeValuesStatement()
{
    if (!m_rangeValues) {
        const QByteArray sql =
            "SELECT key, folded, type, value FROM vals INDEXED BY vals_shown WHERE " +
            shownCondition() + " AND key BETWEEN ?1 AND ?2";
        if (!prepare(sql.constData(), &m_rangeValues))
            m_rangeValues = nullptr;
    }
    return m_rangeValues;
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
    }
    return endWrite(ok) && moved;
}

void HiveDatabase::deleteValue(const QByteArray &path, const QByteArray &name)
{
    if (!writable())
        return;
    endSharedRead();
    bindText(m_deleteValue, 1, path);
    bindText(m_deleteValue, 2, name);
    stepWrite(m_deleteValue);
}

} // namespace brindle
