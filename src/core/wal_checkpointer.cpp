#include "core/wal_checkpointer.h"

#include <QFile>

#include <sqlite3.h>

namespace brindle {

WalCheckpointer::WalCheckpointer(QString fileName)
    : m_fileName(std::move(fileName)), m_thread([this] { run(); })
{}

WalCheckpointer::~WalCheckpointer()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void WalCheckpointer::request()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_wanted = true;
    }
    m_wake.notify_one();
}

void WalCheckpointer::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return (!m_wanted && !m_running) || m_stopping; });
}

void WalCheckpointer::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
        if (m_stopping)
            break;
        m_wanted = false;
        m_running = true;
        lock.unlock();
        checkpoint();
        lock.lock();
        m_running = false;
        m_idle.notify_all();
    }
    m_idle.notify_all();
    lock.unlock();
    if (m_db)
        sqlite3_close_v2(m_db);
}

void WalCheckpointer::checkpoint()
{
    if (!m_db) {
        const QByteArray path = QFile::encodeName(m_fileName);
        // Never creates the file: it is there, or there is nothing to copy.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return;
        }
        // Its own commits are none, so it never checkpoints on its own account.
        sqlite3_wal_autocheckpoint(m_db, 0);
    }
    // A connection knows of the log only once it has read the file: until then a checkpoint
    // finds no log and copies nothing, however long the log has grown.
    if (sqlite3_exec(m_db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    // Passive: copies what no reader still needs and waits for nobody; what is left goes with
    // the next request. A failure leaves the log as it was, which is always safe.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

} // namespace brindle
