#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace brindle {

// Copies a database's write-ahead log back into the database on a thread of its own, with a
// connection of its own. Left to the connection that commits, the copy after a large merge
// would stop the window for as long as it takes to write hundreds of megabytes; a checkpoint
// that does not wait for readers or writers is just as safe from any thread.
class WalCheckpointer
{
public:
    explicit WalCheckpointer(QString fileName);
    // A checkpoint under way ends first.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Asks for a checkpoint soon; from any thread. Requests made while one runs make one more.
    void request();
    // Returns once every checkpoint asked for so far has run. For tests and measurements.
    void waitUntilIdle();

    // How large the log may grow before a commit asks for a checkpoint: SQLite's own default.
    static constexpr int pagesBeforeCheckpoint = 1000;
    // The size the log file is cut back to when it starts over, after a commit larger than
    // the pages above made it grow: 1000 pages of 4 KiB.
    static constexpr qint64 logSizeLimit = qint64(4) * 1024 * 1024;

private:
    void run();
    void checkpoint();

    const QString m_fileName;
    sqlite3 *m_db = nullptr; // the thread's own, opened on first use
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_wanted = false;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace brindle
