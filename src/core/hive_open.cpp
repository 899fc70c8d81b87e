// HiveDatabase: opening the file (is it ours and whole, the connection's settings) and closing it.
#include "core/hive_database.h"

#include "core/hive_sql.h"
#include "core/item_table.h"
#include "core/private_modes.h"
#include "core/wal_checkpointer.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <utility>

namespace brindle {

using hivesql::kBusyTimeoutMs;

namespace {

constexpr char kMemory[] = ":memory:";

} // namespace

HiveDatabase::HiveDatabase(QString fileName)
    : m_fileName(std::move(fileName)), m_items(std::make_unique<ItemTable>(*this))
{}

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
    return prepareStatements();
}

void HiveDatabase::close()
{
    for (sqlite3_stmt **statement :
         {&m_get, &m_set, &m_setById, &m_keyId, &m_insertKey, &m_hasSubkey, &m_deleteKeyValues,
          &m_deleteKey, &m_renameKey, &m_keyValues, &m_deleteValue, &m_dataVersion}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    m_items->releaseStatements();
    for (sqlite3_stmt *statement : std::as_const(m_setStrings))
        sqlite3_finalize(statement);
    m_setStrings.clear();
    m_inSharedRead = false;
    m_inBatch = false;
    m_keyIds.clear();
    m_values.clear();
    m_checkpointer.reset();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    if (m_state == State::Open)
        m_state = State::Closed;
}

} // namespace brindle
