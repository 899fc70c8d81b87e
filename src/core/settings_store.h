#pragma once

#include "core/store_value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace brindle {

class HiveDatabase;
class ItemTable;

// The two roots of the store: machine-wide and per-user.
enum class Hive
{
    LocalMachine,
    CurrentUser
};

// The hierarchical key/value store that holds all lasting state: keys named by paths of
// backslash-separated names, each key holding named values that are strings or 32-bit numbers.
// Key and value names are compared without case and keep the spelling they were first written
// with. No operation reports a failure: a read that
// finds nothing usable gives missing, and a write that cannot happen does not happen.
class SettingsStore
{
public:
    // A database file for each hive; ":memory:" keeps a hive in memory.
    SettingsStore(const QString &localMachineFile, const QString &currentUserFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    static QString inMemory() { return QStringLiteral(":memory:"); }

    // A string, a number or missing (also for an empty string and for a key that is not there).
    StoreValue GetValue(Hive hive, const QString &keyPath, const QString &valueName);
    // Writes only under a key that exists. TypeString stores the value's text, TypeNumber its
    // number rounded half to even; any other type, or a value that is no 32-bit number, writes
    // nothing. A value of the same name is replaced whatever its type was.
    void SetValue(Hive hive, const QString &keyPath, const QString &valueName,
                  const QVariant &value, int valueType);
    // Creates the key and every missing key above it; true when it made the key.
    bool CreateKey(Hive hive, const QString &keyPath);
    // Deletes the key and its values, but only when it has no subkeys.
    void DeleteKey(Hive hive, const QString &keyPath);
    // Renames a key without subkeys, its values along, to a path under the same parent that is
    // not taken; true when it did.
    bool MoveKey(Hive hive, const QString &keyPath, const QString &newPath);
    void DeleteValue(Hive hive, const QString &keyPath, const QString &valueName);

    // Writes string values under one key, each as SetValue with TypeString would, as one
    // operation that finds the key once.
    void setStrings(Hive hive, const QString &keyPath,
                    const QList<QPair<QString, QString>> &namesAndTexts);

    // Runs the operations between them on one hive as a single transaction; see StoreBatch.
    // endBatch is true when the batch was stored whole (or joined an outer one not yet failed).
    void beginBatch(Hive hive);
    bool endBatch(Hive hive);
    // Rolls the open batch of the hive back whole; see StoreBatch::abandon.
    void abandonBatch(Hive hive);

    // False while a hive's file cannot be used (not a database, corrupt, read-only, newer).
    bool isAvailable(Hive hive);
    // Changes whenever another process has written the hive since the last call.
    qint64 dataVersion(Hive hive);
    // Returns once the copies of the hive's log into its file asked for so far have run. For
    // tests and measurements.
    void waitForCheckpoint(Hive hive);
    // The hive files that exist but cannot be used: read as empty and never written.
    QStringList unreadableFiles();
    // Why one of them could not be opened when the file is not at fault (no space left to
    // open or write it); "" when the file itself is unreadable, or for any other file.
    QString openFailure(const QString &fileName) const;

    // The cached items of a hive, kept apart from its keys.
    ItemTable &items(Hive hive);
    // What bringing the existing hive files to this program's layout did ("" for each that
    // needed nothing), each told once; for the activity log.
    QStringList takeUpgradeNotes();

    // Writes that cannot be stored (the file locked by another process, a full disk) are not
    // reported to their callers; whoever shows errors hears of each failed operation here,
    // with the file and the reason. Replaces the previous handler; an empty one stops it.
    using FailureHandler = std::function<void(const QString &fileName, const QString &reason)>;
    void setFailureHandler(const FailureHandler &handler);

private:
    HiveDatabase &database(Hive hive);

    std::unique_ptr<HiveDatabase> m_localMachine;
    std::unique_ptr<HiveDatabase> m_currentUser;
    QByteArray m_path; // scratch space for the folded names of one call
    QByteArray m_name;
};

// Many operations on one hive as one transaction, for the duration of the object: a merge or a
// tree build writes thousands of values, and either all of them last or none do.
class StoreBatch
{
public:
    StoreBatch(SettingsStore &store, Hive hive) : m_store(store), m_hive(hive)
    {
        m_store.beginBatch(m_hive);
    }
    ~StoreBatch() { commit(); }
    StoreBatch(const StoreBatch &) = delete;
    StoreBatch &operator=(const StoreBatch &) = delete;

    // Ends the batch now; true when all of it was stored. Later calls repeat the answer.
    bool commit()
    {
        if (!m_ended) {
            m_ended = true;
            m_stored = m_store.endBatch(m_hive);
        }
        return m_stored;
    }
    // Ends the batch now with nothing of it stored (an outer batch it joined goes too).
    void abandon()
    {
        if (!m_ended)
            m_store.abandonBatch(m_hive);
        commit();
    }

private:
    SettingsStore &m_store;
    Hive m_hive;
    bool m_ended = false;
    bool m_stored = false;
};

} // namespace brindle
