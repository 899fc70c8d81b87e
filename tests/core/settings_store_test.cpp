/*
 * Tests the rules of SettingsStore one at a time: values need a key that exists, numbers round
 * half to even, only string and number values are written, names match without case, deletes never
 * reach subkeys, abandoned batches leave nothing, and hives are apart. The fixture keeps both
 * hives in memory. The SettingsStoreFiles tests then work on real files: reopening, files that are
 * no usable database, a newer schema, a read-only file, another connection's lock and writes, the
 * spelling names keep, and a file in an older layout. File hashes from fileHash and table rows
 * from rows show what reached the disk.
 */
#include "core/settings_store.h"
#include "support/sqlite_rows.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brindle;
using brindle::testing::rows;

namespace {

const QString kRoot = QStringLiteral("Software\\Brindle");
const QString kSub = QStringLiteral("Software\\Brindle\\Subscriptions\\8F99");

class SettingsStoreTest : public ::testing::Test
{
protected:
    // Both hives are in memory, so fixture tests leave nothing on disk.
    SettingsStore store{SettingsStore::inMemory(), SettingsStore::inMemory()};
    const Hive lm = Hive::LocalMachine;
};

// An empty array when the file cannot be opened, so an unreadable file's hash never equals a
// readable one's.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST_F(SettingsStoreTest, MissingValuesReadAsNothing)
{
    store.CreateKey(lm, kRoot);
    // A missing value converts to 0, an empty string and false.
    const StoreValue value = store.GetValue(lm, kRoot, QStringLiteral("Never Written"));
    EXPECT_TRUE(value.isMissing());
    EXPECT_EQ(value.toNumber(), 0);
    EXPECT_EQ(value.toText(), QString());
    EXPECT_FALSE(value.toBool());
    // A key that was never made reads as missing as well.
    EXPECT_TRUE(
        store.GetValue(lm, QStringLiteral("No\\Such\\Key"), QStringLiteral("x")).isMissing());
}

TEST_F(SettingsStoreTest, SetValueNeverCreatesAKey)
{
    // kSub does not exist yet, so this write is dropped.
    store.SetValue(lm, kSub, QStringLiteral("Title"), QStringLiteral("News"), TypeString);
    EXPECT_TRUE(store.GetValue(lm, kSub, QStringLiteral("Title")).isMissing());
    store.CreateKey(lm, kSub);
    store.SetValue(lm, kSub, QStringLiteral("Title"), QStringLiteral("News"), TypeString);
    EXPECT_EQ(store.GetValue(lm, kSub, QStringLiteral("Title")).toText(), QStringLiteral("News"));
}

TEST_F(SettingsStoreTest, CreateKeyCreatesEveryKeyAbove)
{
    // Creating kSub also creates Software, Software\Brindle and Subscriptions above it.
    store.CreateKey(lm, kSub);
    for (const QString &key : {kRoot, QStringLiteral("Software"), kSub}) {
        store.SetValue(lm, key, QStringLiteral("v"), 1, TypeNumber);
        EXPECT_EQ(store.GetValue(lm, key, QStringLiteral("v")).toNumber(), 1) << key.toStdString();
    }
    // Creating it again leaves its values alone.
    store.CreateKey(lm, kSub);
    EXPECT_EQ(store.GetValue(lm, kSub, QStringLiteral("v")).toNumber(), 1);
}

TEST_F(SettingsStoreTest, NumbersRoundHalfToEvenAndReplaceStrings)
{
    store.CreateKey(lm, kRoot);
    const struct
    {
        QVariant written;
        qint32 stored;
    } cases[] = {{12.5, 12}, {13.5, 14}, {-2.5, -2}, {7, 7}, {QStringLiteral("41.6"), 42}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written.toString().toStdString());
        // Reset to a string before each case, so each case shows a number replacing a string.
        store.SetValue(lm, kRoot, QStringLiteral("Left"), QStringLiteral("text first"), TypeString);
        store.SetValue(lm, kRoot, QStringLiteral("Left"), c.written, TypeNumber);
        const StoreValue value = store.GetValue(lm, kRoot, QStringLiteral("Left"));
        EXPECT_EQ(value.kind(), StoreValue::Kind::Number);
        EXPECT_EQ(value.toNumber(), c.stored);
    }
}

TEST_F(SettingsStoreTest, OnlyStringsAndNumbersAreWritten)
{
    store.CreateKey(lm, kRoot);
    store.SetValue(lm, kRoot, QStringLiteral("a"), QStringLiteral("kept"), TypeString);
    // Every write with one of these type codes is refused: "a" keeps its string and "b" is never
    // created.
    for (const int type : {0, 2, 3, 7, 11}) {
        store.SetValue(lm, kRoot, QStringLiteral("a"), 5, type);
        store.SetValue(lm, kRoot, QStringLiteral("b"), 5, type);
    }
    // Text that is no number, written as TypeNumber, is refused as well, unlike "41.6" above.
    store.SetValue(lm, kRoot, QStringLiteral("a"), QStringLiteral("not a number"), TypeNumber);
    EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("a")).toText(), QStringLiteral("kept"));
    EXPECT_TRUE(store.GetValue(lm, kRoot, QStringLiteral("b")).isMissing());
}

TEST_F(SettingsStoreTest, EmptyStringReadsAsMissing)
{
    store.CreateKey(lm, kRoot);
    store.SetValue(lm, kRoot, QStringLiteral("Empty"), QString(), TypeString);
    EXPECT_TRUE(store.GetValue(lm, kRoot, QStringLiteral("Empty")).isMissing());
}

TEST_F(SettingsStoreTest, NamesAreComparedWithoutCase)
{
    // Case folding covers non-ASCII letters too: the key made with capital É is found with small
    // é, and the rest of the path in other cases.
    store.CreateKey(lm, QStringLiteral("SOFTWARE\\brindle\\Caf") + QChar(0xC9));
    store.SetValue(lm, QStringLiteral("software\\BRINDLE\\caf") + QChar(0xE9),
                   QStringLiteral("Group"), QStringLiteral("g1"), TypeString);
    EXPECT_EQ(store
                  .GetValue(lm, QStringLiteral("Software\\Brindle\\CAF") + QChar(0xC9),
                            QStringLiteral("group"))
                  .toText(),
              QStringLiteral("g1"));
}

TEST_F(SettingsStoreTest, DeleteKeyIsNeverRecursive)
{
    store.CreateKey(lm, kSub);
    store.SetValue(lm, kRoot, QStringLiteral("Keep"), 3, TypeNumber);
    store.SetValue(lm, kSub, QStringLiteral("Keep"), 4, TypeNumber);

    // kRoot has a subkey, so DeleteKey leaves it and its value in place.
    store.DeleteKey(lm, kRoot);
    EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("Keep")).toNumber(), 3);
    EXPECT_EQ(store.GetValue(lm, kSub, QStringLiteral("Keep")).toNumber(), 4);

    // A sibling whose name merely starts the same is no subkey.
    store.CreateKey(lm, kSub + QStringLiteral("1"));
    // kSub now has no subkey, only the sibling ending in "8F991", so it is deleted.
    store.DeleteKey(lm, kSub);
    EXPECT_TRUE(store.GetValue(lm, kSub, QStringLiteral("Keep")).isMissing());
    // A deleted key is not brought back by SetValue.
    store.SetValue(lm, kSub, QStringLiteral("Keep"), 5, TypeNumber);
    EXPECT_TRUE(store.GetValue(lm, kSub, QStringLiteral("Keep")).isMissing());
    // The sibling kept its place and still takes values.
    store.SetValue(lm, kSub + QStringLiteral("1"), QStringLiteral("x"), 1, TypeNumber);
    EXPECT_EQ(store.GetValue(lm, kSub + QStringLiteral("1"), QStringLiteral("x")).toNumber(), 1);
}

TEST_F(SettingsStoreTest, DeleteValue)
{
    store.CreateKey(lm, kRoot);
    store.SetValue(lm, kRoot, QStringLiteral("Gone"), 1, TypeNumber);
    // Deleting by another case removes the value; a missing value or a missing key is simply
    // ignored.
    store.DeleteValue(lm, kRoot, QStringLiteral("GONE"));
    store.DeleteValue(lm, kRoot, QStringLiteral("never there"));
    store.DeleteValue(lm, QStringLiteral("No\\Key"), QStringLiteral("x"));
    EXPECT_TRUE(store.GetValue(lm, kRoot, QStringLiteral("Gone")).isMissing());
}

TEST_F(SettingsStoreTest, AnAbandonedBatchLeavesTheValuesReadBeforeIt)
{
    store.CreateKey(lm, kRoot);
    store.SetValue(lm, kRoot, QStringLiteral("x"), 1, TypeNumber);
    EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("x")).toNumber(), 1);
    {
        StoreBatch batch(store, lm);
        store.SetValue(lm, kRoot, QStringLiteral("x"), 2, TypeNumber);
        store.SetValue(lm, kRoot, QStringLiteral("y"), 3, TypeNumber);
        EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("x")).toNumber(), 2);
        EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("y")).toNumber(), 3);
        // After abandon, x goes back to 1 and y is gone.
        batch.abandon();
    }
    EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("x")).toNumber(), 1);
    EXPECT_TRUE(store.GetValue(lm, kRoot, QStringLiteral("y")).isMissing());
}

TEST_F(SettingsStoreTest, HivesAreSeparate)
{
    store.CreateKey(lm, kRoot);
    store.SetValue(lm, kRoot, QStringLiteral("Multi User"), 1, TypeNumber);
    // The same path in the current-user hive holds nothing.
    EXPECT_TRUE(store.GetValue(Hive::CurrentUser, kRoot, QStringLiteral("Multi User")).isMissing());
}

TEST_F(SettingsStoreTest, OddPathsAndValues)
{
    // Malformed paths are no keys at all.
    for (const QString &bad :
         {QStringLiteral("\\Lead"), QStringLiteral("Trail\\"), QStringLiteral("Dou\\\\ble")}) {
        store.CreateKey(lm, bad);
        store.SetValue(lm, bad, QStringLiteral("v"), 1, TypeNumber);
        EXPECT_TRUE(store.GetValue(lm, bad, QStringLiteral("v")).isMissing()) << bad.toStdString();
    }
    // Quotes, SQL-like text, pattern characters, an embedded NUL and a non-ASCII character, all of
    // which must be stored and matched as plain characters.
    const QString odd = QStringLiteral("K'ey\"; DROP TABLE vals;--\\%_*") + QChar(0) +
                        QChar(0x65E5) + QStringLiteral("]");
    store.CreateKey(lm, odd);
    // About a million characters, then a NUL and "end": the whole text must come back, including
    // what follows the NUL.
    const QString huge = QString(1 << 20, QChar(0x3B1)) + QChar(0) + QStringLiteral("end");
    store.SetValue(lm, odd, odd, huge, TypeString);
    EXPECT_EQ(store.GetValue(lm, odd, odd).toText(), huge);
    // An empty value name is a name of its own and holds a value like any other.
    store.SetValue(lm, odd, QString(), QStringLiteral("default value"), TypeString);
    EXPECT_EQ(store.GetValue(lm, odd, QString()).toText(), QStringLiteral("default value"));
}

TEST(SettingsStoreFiles, ValuesLastAcrossReopening)
{
    QTemporaryDir dir;
    const QString machine = dir.filePath(QStringLiteral("machine.db"));
    // The users folder does not exist beforehand, yet the value written to the user hive survives
    // reopening.
    const QString user = dir.filePath(QStringLiteral("users/someone.db"));
    {
        SettingsStore store(machine, user);
        store.CreateKey(Hive::CurrentUser, kRoot);
        store.SetValue(Hive::CurrentUser, kRoot, QStringLiteral("Count"), 9, TypeNumber);
    }
    SettingsStore store(machine, user);
    EXPECT_EQ(store.GetValue(Hive::CurrentUser, kRoot, QStringLiteral("Count")).toNumber(), 9);
}

TEST(SettingsStoreFiles, UnusableFilesReadAsMissingAndStayUntouched)
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    // The file starts with the SQLite header text and is filled out to 4096 bytes, so it looks
    // like a database without being one.
    QByteArray corrupt("SQLite format 3\0", 16);
    corrupt.append(QByteArray(4080, '\x5A'));
    const QStringList files = {
        write(QStringLiteral("text.db"), "this is not a database\n"),
        write(QStringLiteral("corrupt.db"), corrupt),
        write(QStringLiteral("binary.db"), QByteArray(8192, '\0')),
    };
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray before = fileHash(file);
        {
            SettingsStore store(file, SettingsStore::inMemory());
            store.CreateKey(Hive::LocalMachine, kRoot);
            store.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 1, TypeNumber);
            // The write is dropped, since the file cannot be used.
            EXPECT_TRUE(store.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).isMissing());
            store.DeleteKey(Hive::LocalMachine, kRoot);
            EXPECT_FALSE(store.isAvailable(Hive::LocalMachine));
        }
        // An unchanged hash shows the store neither wrote to nor replaced the file.
        EXPECT_EQ(fileHash(file), before);
        EXPECT_TRUE(QFile::exists(file));
    }
    // A folder where the file should be.
    SettingsStore store(dir.path(), SettingsStore::inMemory());
    store.CreateKey(Hive::LocalMachine, kRoot);
    EXPECT_FALSE(store.isAvailable(Hive::LocalMachine));
}

TEST(SettingsStoreFiles, NewerSchemaIsLeftAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("newer.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // A user_version the store treats as newer than its own, as the test's name says; the file
    // must stay untouched.
    sqlite3_exec(db, "CREATE TABLE future(x); PRAGMA user_version=99;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray before = fileHash(file);
    {
        SettingsStore store(file, SettingsStore::inMemory());
        store.CreateKey(Hive::LocalMachine, kRoot);
        EXPECT_FALSE(store.isAvailable(Hive::LocalMachine));
    }
    EXPECT_EQ(fileHash(file), before);
}

// A hive the process may read but not write reads as missing and stays as it was. Root may
// write any file, so as root the reading is done by a child that has become an ordinary user.
TEST(SettingsStoreFiles, ReadOnlyFileIsNotUsed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("machine.db"));
    {
        SettingsStore store(file, SettingsStore::inMemory());
        store.CreateKey(Hive::LocalMachine, kRoot);
        store.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 1, TypeNumber);
    }
    // Others may enter the folder but not create files in it, and the file is read-only for
    // everyone.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther);
    const QByteArray before = fileHash(file);

    // The value must read as missing, and the write and key creation that follow must leave the
    // file as it was.
    const auto readOnlyUse = [&file] {
        SettingsStore store(file, SettingsStore::inMemory());
        const bool missing =
            store.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).isMissing();
        store.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 2, TypeNumber);
        store.CreateKey(Hive::LocalMachine, QStringLiteral("Other"));
        return missing;
    };
    // root passes permission checks, so only an ordinary user really meets the read-only file.
    if (::geteuid() != 0) {
        EXPECT_TRUE(readOnlyUse());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child changes group and then user; exit 2 means it could not, 1 means the value
            // was read.
            const gid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(2);
            ::_exit(readOnlyUse() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(fileHash(file), before);
}

TEST(SettingsStoreFiles, LockedByAnotherWriterDropsWritesThenRecovers)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("machine.db"));
    SettingsStore store(file, SettingsStore::inMemory());
    store.CreateKey(Hive::LocalMachine, kRoot);
    store.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 1, TypeNumber);

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // While the other connection holds its exclusive transaction, this write is dropped, and the
    // read still returns the committed 1.
    store.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 2, TypeNumber);
    EXPECT_EQ(store.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).toNumber(), 1);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Once the other connection has committed and closed, writes go through again.
    store.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 3, TypeNumber);
    EXPECT_EQ(store.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).toNumber(), 3);
}

TEST(SettingsStoreFiles, AnotherWritersValuesShowUpWhileReading)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("machine.db"));
    SettingsStore reader(file, SettingsStore::inMemory());
    SettingsStore writer(file, SettingsStore::inMemory());
    reader.CreateKey(Hive::LocalMachine, kRoot);
    reader.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 1, TypeNumber);
    EXPECT_EQ(reader.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).toNumber(), 1);

    writer.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 2, TypeNumber);
    // Polled for up to five seconds, since the reader need not see the other connection's commit
    // at once.
    const QDeadlineTimer deadline(5000);
    while (reader.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).toNumber() != 2 &&
           !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_EQ(reader.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).toNumber(), 2);

    // A process always reads its own writes at once.
    reader.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 3, TypeNumber);
    EXPECT_EQ(reader.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).toNumber(), 3);

    // A batch starts from what the others committed, whatever was read just before it.
    writer.SetValue(Hive::LocalMachine, kRoot, QStringLiteral("x"), 4, TypeNumber);
    // The batch starts from the writer's 4, although the reader's last read before it returned 3.
    StoreBatch batch(reader, Hive::LocalMachine);
    EXPECT_EQ(reader.GetValue(Hive::LocalMachine, kRoot, QStringLiteral("x")).toNumber(), 4);
}

TEST(SettingsStoreFiles, NamesKeepTheSpellingTheyWereFirstWrittenWith)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("machine.db"));
    {
        SettingsStore store(file, SettingsStore::inMemory());
        const Hive lm = Hive::LocalMachine;
        store.CreateKey(lm, kSub);
        store.CreateKey(lm, QStringLiteral("SOFTWARE\\BRINDLE\\Subscriptions\\8F99\\1"));
        store.SetValue(lm, kSub, QStringLiteral("RSS URL"), QStringLiteral("http://a/"),
                       TypeString);
        store.SetValue(lm, kSub, QStringLiteral("CHANNEL CLoud"), QStringLiteral("c"), TypeString);
        // Written again under other spellings: the value changes, the name does not.
        store.SetValue(lm, kSub, QStringLiteral("rss url"), QStringLiteral("http://b/"),
                       TypeString);
        // Creating an existing key under other case renames nothing.
        store.CreateKey(lm, QStringLiteral("software\\brindle\\subscriptions\\8f99"));
        EXPECT_EQ(store
                      .GetValue(lm, QStringLiteral("software\\BRINDLE\\subscriptions\\8f99"),
                                QStringLiteral("Rss Url"))
                      .toText(),
                  QStringLiteral("http://b/"));
        EXPECT_EQ(store.GetValue(lm, kSub, QStringLiteral("channel cloud")).toText(),
                  QStringLiteral("c"));
    }
    // Both value names keep the spelling of their first write, while "RSS URL" holds the later
    // value.
    EXPECT_EQ(
        rows(file, "SELECT name, value FROM vals ORDER BY name"),
        QStringList({QStringLiteral("CHANNEL CLoud|c"), QStringLiteral("RSS URL|http://b/")}));
    // Each key keeps its own name as first written.
    EXPECT_EQ(
        rows(file, "SELECT name FROM keys WHERE folded<>'' ORDER BY id"),
        QStringList({QStringLiteral("8F99"), QStringLiteral("Subscriptions"),
                     QStringLiteral("Brindle"), QStringLiteral("Software"), QStringLiteral("1")}));
}

TEST(SettingsStoreFiles, AFileOfTheFirstSchemaKeepsWorking)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("machine.db"));
    {
        // The layout the first Brindle wrote: folded names only.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        // The older layout: keys known by one folded path, value names stored folded, and
        // user_version 1.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE keys(id INTEGER PRIMARY KEY, path TEXT NOT NULL "
                               "UNIQUE);"
                               "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, type "
                               "INTEGER NOT NULL, value, PRIMARY KEY(key, name)) WITHOUT ROWID;"
                               "INSERT INTO keys(path) VALUES(''), ('software'), "
                               "('software\\brindle');"
                               "INSERT INTO vals VALUES(3, 'check interval minutes', 4, 30);"
                               "INSERT INTO vals VALUES(3, 'rss url', 1, 'http://a/');"
                               "PRAGMA user_version=1;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    SettingsStore store(file, SettingsStore::inMemory());
    const Hive lm = Hive::LocalMachine;
    // Values written under folded names are found by mixed-case names.
    EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("Check Interval Minutes")).toNumber(), 30);
    EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("RSS URL")).toText(),
              QStringLiteral("http://a/"));
    store.SetValue(lm, kRoot, QStringLiteral("RSS URL"), QStringLiteral("http://b/"), TypeString);
    store.SetValue(lm, kRoot, QStringLiteral("New Value"), 7, TypeNumber);
    store.CreateKey(lm, kSub);
    store.SetValue(lm, kSub, QStringLiteral("Title"), QStringLiteral("T"), TypeString);
    EXPECT_EQ(store.GetValue(lm, kRoot, QStringLiteral("rss url")).toText(),
              QStringLiteral("http://b/"));
    EXPECT_EQ(store.GetValue(lm, kSub, QStringLiteral("TITLE")).toText(), QStringLiteral("T"));
    // The old names stay folded, even "rss url" after its value changed; the new names keep the
    // spelling they were written with.
    EXPECT_EQ(rows(file, "SELECT name FROM vals ORDER BY name"),
              QStringList({QStringLiteral("New Value"), QStringLiteral("Title"),
                           QStringLiteral("check interval minutes"), QStringLiteral("rss url")}));
    // Each key now has a name column holding its last path part: empty for the root, the folded
    // old names, and the new keys as written, deepest first.
    EXPECT_EQ(rows(file, "SELECT name FROM keys ORDER BY id"),
              QStringList({QString(), QStringLiteral("software"), QStringLiteral("brindle"),
                           QStringLiteral("8F99"), QStringLiteral("Subscriptions")}));
    // Opening and writing left the file's user_version at 3.
    EXPECT_EQ(rows(file, "PRAGMA user_version"), QStringList{QStringLiteral("3")});
}
