#pragma once

#include "core/hive_value_cache.h"
#include "core/store_value.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brindle {

class ItemTable;
class WalCheckpointer;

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
    // One string value to write: its name case-folded, its spelling and its text.
    struct NamedText
    {
        QByteArray name;
        QByteArray spelling;
        QString text;
    };
    // Writes several strings under one key as one operation, looking the key up once.
    void setStrings(const QByteArray &path, const std::vector<NamedText> &values);
    // True when it made the key.
    bool createKey(const QByteArray &path, const QByteArray &spelling);
    void deleteKey(const QByteArray &path);
    // Gives a key with no subkeys another name under the same parent, its values going along
    // with it; spelling is the new path as the caller wrote it. False, and nothing changed, when
    // the key is not there or has subkeys, or the new path is taken or under another parent.
    bool moveKey(const QByteArray &from, const QByteArray &to, const QByteArray &spelling);
    void deleteValue(const QByteArray &path, const QByteArray &name);

    // Operations between these run as one transaction: much faster, and all or nothing should
    // the process die. Nested calls join the outer batch. The first write that fails (the file
    // locked by another process, a full disk) rolls the whole batch back at once and the rest
    // of its writes are skipped, so a batch waits for a lock once at most. endBatch of the
    // outermost batch says whether everything was stored.
    void beginBatch();
    bool endBatch();
    // Drops the open batch whole, an outer one included: its writes so far are rolled back,
    // the rest are skipped, and endBatch answers false. Not a failure to tell of.
    void abandonBatch();
    bool batchFailed() const { return m_batchFailed; }

    // Told once per failed write operation (a failed batch counts as one), with SQLite's reason.
    using FailureHandler = std::function<void(const QString &fileName, const QString &reason)>;
    void setFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }
    const QString &fileName() const { return m_fileName; }

    // False while the file cannot be used (see above); a busy file is tried again next time.
    bool isAvailable();
    // Why the last try to open the file failed when the file itself is not at fault (no space
    // left to open or write it, another I/O failure); "" otherwise.
    const QString &openFailure() const { return m_openFailure; }
    // A number that changes whenever another connection (another process) has committed to
    // the file since the last call; -1 while the file cannot be used.
    qint64 dataVersion();

    // Returns once the log copies asked for so far have run. For tests and measurements.
    void waitForCheckpoint();

    // The hive's cached items.
    ItemTable &items() { return *m_items; }
    // What bringing the file to this program's layout did, for the activity log; "" when the
    // file needed nothing.
    const QString &upgradeNote() const { return m_upgradeNote; }
    void clearUpgradeNote() { m_upgradeNote.clear(); }

    // Schema 3 keeps the items in tables of their own (see ItemTable); 2 kept them as keys.
    static constexpr int schemaVersion = 3;
    // Where the subscriptions' keys are, case-folded: their items move out of them at the
    // upgrade to schema 3.
    static constexpr char subscriptionsPath[] = "software\\brindle\\subscriptions";

private:
    friend class ItemTable;

    enum class State
    {
        Closed,
        Open,
        Unusable
    };

    bool ensureOpen();
    // What openFailure() says after a failed open, from the last result code and system error.
    QString describeOpenFailure() const;
    bool openDatabase();
    bool fileLooksUsable() const;
    bool migrate(int fromVersion);
    bool prepareStatements();
    void close();
    bool exec(const char *sql);
    // Looks at a result code; corruption makes the hive unusable. True on success.
    bool check(int resultCode);
    bool stepDone(sqlite3_stmt *statement);
    // Whether the key has subkeys; a failed look (ok set false) counts as having them.
    bool hasSubkeys(const QByteArray &path, bool &ok);
    // Nothing for a key that is not there, or when the look-up failed (failed set, if given).
    std::optional<qint64> keyId(const QByteArray &path, bool *failed = nullptr);
    void beginSharedRead();
    // Forgets the values remembered when another connection has committed since.
    void lookAtDataVersion();
    // Rolls the open write transaction back, and forgets the values remembered within it.
    void rollBack();
    void rememberKeyId(const QByteArray &path, qint64 id);
    bool beginWrite();
    bool endWrite(bool ok);
    // Ends a write that did not happen: rolls a batch back as a whole and tells the handler.
    void writeFailed(int resultCode);
    void writeSucceeded();
    // False inside a batch that failed already: its remaining writes are skipped.
    bool writable();
    // Waits for a lock again once the locked-out time is over.
    bool prepareWrite();
    // One autocommitted statement; tells a failure.
    bool stepWrite(sqlite3_stmt *statement);
    void endSharedRead();
    void setValue(const QByteArray &path, const QByteArray &name, const QByteArray &spelling,
                  int type, const QVariant &value);
    bool prepare(const char *sql, sqlite3_stmt **statement);
    // The statement kept in cache under variant, prepared from makeSql the first time.
    sqlite3_stmt *cachedStatement(QHash<int, sqlite3_stmt *> &cache, int variant,
                                  const std::function<QByteArray()> &makeSql);
    // Writes that many strings under one key.
    sqlite3_stmt *setStringsStatement(int rows);
    // The values (by index) that differ from what the key holds, in order; every value when a
    // name comes twice. texts are the values' texts as UTF-8.
    const std::vector<std::size_t> &differingValues(qint64 key,
                                                    const std::vector<NamedText> &values,
                                                    const std::vector<QByteArray> &texts, bool &ok);

    QString m_fileName;
    std::unique_ptr<ItemTable> m_items;
    QString m_upgradeNote;
    State m_state = State::Closed;
    QString m_openFailure;
    sqlite3 *m_db = nullptr;
    // Copies the log back into the file off this thread (a file's connection, not in memory).
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    bool m_inSharedRead = false;
    int m_batchDepth = 0;
    bool m_inBatch = false; // the batch's transaction is open
    bool m_batchFailed = false;
    // Set when a write found the file locked: the next writes do not wait for it again until
    // one gets through.
    bool m_lockedOut = false;
    QElapsedTimer m_lockedSince;
    int m_lastError = 0; // result code of the last failed step
    FailureHandler m_onFailure;
    QElapsedTimer m_sharedReadAge;
    QHash<QByteArray, qint64> m_keyIds; // key numbers seen during the shared read
    HiveValueCache m_values;
    sqlite3_stmt *m_get = nullptr;
    sqlite3_stmt *m_set = nullptr;
    sqlite3_stmt *m_setById = nullptr;
    sqlite3_stmt *m_keyId = nullptr;
    sqlite3_stmt *m_insertKey = nullptr;
    sqlite3_stmt *m_hasSubkey = nullptr;
    sqlite3_stmt *m_deleteKeyValues = nullptr;
    sqlite3_stmt *m_deleteKey = nullptr;
    sqlite3_stmt *m_renameKey = nullptr;
    sqlite3_stmt *m_keyValues = nullptr;
    sqlite3_stmt *m_deleteValue = nullptr;
    sqlite3_stmt *m_dataVersion = nullptr;
    QHash<int, sqlite3_stmt *> m_setStrings; // by the number of strings
    struct WriteBuffers
    {
        std::vector<QByteArray> texts; // the values' texts, as UTF-8
        std::vector<std::size_t> byName;
        std::vector<std::size_t> changed;
    };
    WriteBuffers m_writeBuffers;
};

} // namespace brindle
