// Writes the store cannot keep: another process holding the file, a full disk, a file cut short.
#include "core/settings_store.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

const QString kRoot = u"Software\\Brindle"_s;

struct Failure
{
    QString file;
    QString reason;
};

class StoreFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.CreateKey(Hive::LocalMachine, kRoot);
        store.SetValue(Hive::LocalMachine, kRoot, u"x"_s, 1, TypeNumber);
        store.setFailureHandler([this](const QString &name, const QString &reason) {
            failures.push_back({name, reason});
        });
    }
    void TearDown() override { unlock(); }

    // Another process's exclusive transaction on the file.
    void lock()
    {
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void unlock()
    {
        if (!other)
            return;
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    }
    qint32 number(const QString &name)
    {
        return store.GetValue(Hive::LocalMachine, kRoot, name).toNumber();
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(u"machine.db"_s);
    SettingsStore store{file, SettingsStore::inMemory()};
    sqlite3 *other = nullptr;
    std::vector<Failure> failures;
};

} // namespace

// Each value of a batch used to wait its own second for the lock, and fail without a word.
TEST_F(StoreFailureTest, ALockedFileFailsABatchOnceWithOneWait)
{
    lock();
    QElapsedTimer timer;
    timer.start();
    bool stored = true;
    {
        StoreBatch batch(store, Hive::LocalMachine);
        for (int i = 0; i < 30; ++i) {
            store.CreateKey(Hive::LocalMachine, kRoot + u"\\"_s + QString::number(i));
            store.SetValue(Hive::LocalMachine, kRoot, u"v"_s + QString::number(i), i, TypeNumber);
        }
        store.SetValue(Hive::LocalMachine, kRoot, u"x"_s, 2, TypeNumber);
        stored = batch.commit();
    }
    EXPECT_FALSE(stored);
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].file, file);
    EXPECT_TRUE(failures[0].reason.contains(u"locked"_s)) << failures[0].reason.toStdString();
    unlock();

    EXPECT_EQ(number(u"x"_s), 1);
    EXPECT_TRUE(store.GetValue(Hive::LocalMachine, kRoot, u"v0"_s).isMissing());
    // The lock is gone: the next batch is stored whole, and nothing more is told.
    StoreBatch batch(store, Hive::LocalMachine);
    store.SetValue(Hive::LocalMachine, kRoot, u"x"_s, 3, TypeNumber);
    EXPECT_TRUE(batch.commit());
    EXPECT_EQ(number(u"x"_s), 3);
    EXPECT_EQ(failures.size(), 1u);
}

// A start-up writes value after value, each its own operation: each fails and is told, but
// only the first waits for the lock.
TEST_F(StoreFailureTest, SeparateWritesToALockedFileWaitOnceAndAreEachTold)
{
    lock();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i)
        store.SetValue(Hive::LocalMachine, kRoot, u"x"_s, 10 + i, TypeNumber);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(failures.size(), 20u);
    unlock();
    EXPECT_EQ(number(u"x"_s), 1);
    store.SetValue(Hive::LocalMachine, kRoot, u"x"_s, 4, TypeNumber);
    EXPECT_EQ(number(u"x"_s), 4);
}

// The file may not grow past a limit, as on a full disk: the commit fails, the whole batch is
// rolled back and told once, and the store keeps what it had. Done in a child, whose file
// size limit does not reach the test program.
TEST_F(StoreFailureTest, AFullDiskFailsTheWholeBatchAndKeepsTheStore)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // A connection of its own: one must not be carried across a fork.
        SettingsStore own(file, SettingsStore::inMemory());
        int told = 0;
        own.setFailureHandler(
            [&](const QString &name, const QString &) { told += name == file ? 1 : 100; });
        StoreBatch batch(own, Hive::LocalMachine);
        own.SetValue(Hive::LocalMachine, kRoot, u"x"_s, 2, TypeNumber);
        for (int i = 0; i < 2000; ++i) {
            own.SetValue(Hive::LocalMachine, kRoot, u"v"_s + QString::number(i),
                         QString(400, QChar(u'a' + i % 26)), TypeString);
        }
        const bool stored = batch.commit();
        ::_exit(stored ? 1 : told == 1 ? 0 : 10 + told);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(number(u"x"_s), 1);
    EXPECT_TRUE(store.GetValue(Hive::LocalMachine, kRoot, u"v0"_s).isMissing());
    // Room again: everything is stored.
    StoreBatch batch(store, Hive::LocalMachine);
    store.SetValue(Hive::LocalMachine, kRoot, u"x"_s, 5, TypeNumber);
    EXPECT_TRUE(batch.commit());
    EXPECT_EQ(number(u"x"_s), 5);
}

// A file cut short still opens and used to read as a half-empty store without a word.
TEST(StoreUnreadableFiles, AreListedAndStayUntouched)
{
    QTemporaryDir dir;
    const QString machine = dir.filePath(u"machine.db"_s);
    const QString user = dir.filePath(u"user.db"_s);
    {
        SettingsStore store(machine, user);
        StoreBatch batch(store, Hive::CurrentUser);
        store.CreateKey(Hive::LocalMachine, kRoot);
        store.CreateKey(Hive::CurrentUser, kRoot);
        for (int i = 0; i < 3000; ++i) {
            const QString key = kRoot + u"\\"_s + QString::number(i);
            store.CreateKey(Hive::CurrentUser, key);
            store.SetValue(Hive::CurrentUser, key, u"Title"_s, u"Item %1"_s.arg(i), TypeString);
        }
    }
    {
        SettingsStore store(machine, user);
        EXPECT_TRUE(store.unreadableFiles().isEmpty());
    }
    QFile cut(user);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    const QByteArray before = [&user] {
        QFile file(user);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }();
    {
        SettingsStore store(machine, user);
        EXPECT_EQ(store.unreadableFiles(), QStringList{user});
        store.CreateKey(Hive::CurrentUser, kRoot + u"\\New"_s);
    }
    QFile after(user);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(after.readAll(), QCryptographicHash::Sha256), before);
}
