#pragma once

#include "core/store_value.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace brindle {

// One hive of the settings store: one SQLite database file in WAL mode (or ":memory:"). Key
// paths and value names arrive case-folded and UTF-8 encoded, which is how they are compared;
// writes also bring the spelling the caller used: each key keeps its own name and each value its
// name as they were first written. Every operation is one
// transaction, so whatever returned survives a kill of the process. A file that is not a
// database of ours, is corrupt, read-only or from a newer schema reads as empty and is never
// written: the hive is then unavailable until the program starts again.
//
// Reads share one read transaction for a few milliseconds: starting a transaction costs file
// locking system calls that would dominate a point read, and start-up reads hundreds of
// thousands of values. The process always sees its own writes (every write ends the shared
// read first); another process's writes are seen once the shared read has ended.
class HiveDatabase
{
public:
    explicit HiveDatabase(QString fileName);
    ~HiveDatabase();
    HiveDatabase(const HiveDatabase &) = delete;
    HiveDatabase &operator=(const HiveDatabase &) = delete;

    StoreValue getValue(const QByteArray &path, const QByteArray &name);
    void setString(const QByteArray &path, const QByteArray &name, const QByteArray &spelling,
                   const QString &text);
    void setNumber(const QByteArray &path, const QByteArray &name, const QByteArray &spelling,
                   qint32 number);
    void createKey(const QByteArray &path, const QByteArray &spelling);
    void deleteKey(const QByteArray &path);
    void deleteValue(const QByteArray &path, const QByteArray &name);

    // Operations between these run as one transaction: much faster, and all or nothing should
    // the process die. Nested calls join the outer batch.
    void beginBatch();
    void endBatch();

    // Looks up the numbers of every key below path at once, for the reads that follow in the
    // same shared read or batch.
    void prefetchSubkeys(const QByteArray &path);

    // False while the file cannot be used (see above); a busy file is tried again next time.
    bool isAvailable();

    static constexpr int schemaVersion = 2;

private:
    enum class State
    {
        Closed,
        Open,
        Unusable
    };

    bool ensureOpen();
    bool openDatabase();
    bool fileLooksUsable() const;
    bool migrate(int fromVersion);
    bool prepareStatements();
    void close();
    bool exec(const char *sql);
    // Looks at a result code; corruption makes the hive unusable. True on success.
    bool check(int resultCode);
    bool stepDone(sqlite3_stmt *statement);
    std::optional<qint64> keyId(const QByteArray &path);
    void beginSharedRead();
    void rememberKeyId(const QByteArray &path, qint64 id);
    bool beginWrite();
    void endWrite(bool ok);
    void endSharedRead();
    void setValue(const QByteArray &path, const QByteArray &name, const QByteArray &spelling,
                  int type, const QVariant &value);

    QString m_fileName;
    State m_state = State::Closed;
    sqlite3 *m_db = nullptr;
    bool m_inSharedRead = false;
    int m_batchDepth = 0;
    bool m_inBatch = false; // the batch's transaction is open
    QElapsedTimer m_sharedReadAge;
    QHash<QByteArray, qint64> m_keyIds; // key numbers seen during the shared read
    sqlite3_stmt *m_get = nullptr;
    sqlite3_stmt *m_set = nullptr;
    sqlite3_stmt *m_keyId = nullptr;
    sqlite3_stmt *m_insertKey = nullptr;
    sqlite3_stmt *m_hasSubkey = nullptr;
    sqlite3_stmt *m_subkeys = nullptr;
    sqlite3_stmt *m_deleteKeyValues = nullptr;
    sqlite3_stmt *m_deleteKey = nullptr;
    sqlite3_stmt *m_deleteValue = nullptr;
};

} // namespace brindle
