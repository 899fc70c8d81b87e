// HiveDatabase: the shared read, batches, and what a write does when the file is locked or full.
#include "core/hive_database.h"

#include "core/hive_sql.h"

#include <sqlite3.h>

namespace brindle {

using hivesql::kBusyTimeoutMs;
using hivesql::StatementScope;

namespace {

// After a write found the file locked, writes within this time fail at once instead of each
// waiting kBusyTimeoutMs again: a lock held by another process would otherwise make every
// value of a start-up or a merge wait its second.
constexpr qint64 kLockedOutMs = 3000;
// How long reads may share one snapshot before another process's writes must show.
constexpr qint64 kSharedReadMs = 20;

} // namespace

void HiveDatabase::beginSharedRead()
{
    if (m_batchDepth > 0 || (m_inSharedRead && m_sharedReadAge.elapsed() < kSharedReadMs))
        return;
    endSharedRead();
    m_keyIds.clear(); // another process may have removed or added keys meanwhile
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_inSharedRead = true;
        m_sharedReadAge.start();
        lookAtDataVersion();
    }
}

void HiveDatabase::lookAtDataVersion()
{
    // Read first thing in a transaction, it tells whether another connection committed since
    // the values remembered were read.
    StatementScope scope(m_dataVersion);
    m_values.seeVersion(
        sqlite3_step(m_dataVersion) == SQLITE_ROW ? sqlite3_column_int64(m_dataVersion, 0) : -1);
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
    lookAtDataVersion();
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
        rollBack();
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
        rollBack();
    m_inBatch = false;
    m_batchFailed = true;
    m_keyIds.clear();
}

void HiveDatabase::rollBack()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_values.clear(); // what was written and read back since is gone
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
        rollBack();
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
    lookAtDataVersion();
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

} // namespace brindle
