// Every store operation that returned must survive a kill of the process at any moment.
#include "core/settings_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace brindle;

namespace {

// Each i gets its own Items key under its own S<i> subscription key.
QString itemKey(int i)
{
    return QStringLiteral("Software\\Brindle\\Subscriptions\\S%1\\Items").arg(i);
}

// The child writes, and after each returned operation reports its number on the pipe; it never
// ends by itself.
[[noreturn]] void writeUntilKilled(const QString &file, int reportFd)
{
    SettingsStore store(file, SettingsStore::inMemory());
    for (int i = 0;; ++i) {
        store.CreateKey(Hive::LocalMachine, itemKey(i));
        // Each Item is 500 characters, and each round deletes the previous key's Item at 422, so
        // only the newest key is meant to keep one.
        store.SetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Item"), QString(500, u'x'),
                       TypeString);
        store.SetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Index"), i, TypeNumber);
        if (i > 0)
            store.DeleteValue(Hive::LocalMachine, itemKey(i - 1), QStringLiteral("Item"));
        // The report is written only after all four operations of round i returned; if the write
        // fails the child exits with 1, which the parent's WIFSIGNALED check then rejects.
        if (::write(reportFd, &i, sizeof i) != sizeof i)
            ::_exit(1);
    }
}

} // namespace

TEST(SettingsStoreCrash, ReturnedOperationsSurviveAKill)
{
    // Kill after one report, after a few dozen, and after several hundred.
    for (const int killAfter : {1, 37, 400}) {
        SCOPED_TRACE(killAfter);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("machine.db"));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // writeUntilKilled never returns, so the child never runs the parent's part of the test.
        if (child == 0) {
            ::close(fds[0]);
            writeUntilKilled(file, fds[1]);
        }
        ::close(fds[1]);
        int last = -1;
        int reported = 0;
        // last ends holding the highest round number reported.
        while (reported < killAfter && ::read(fds[0], &last, sizeof last) == sizeof last)
            ++reported;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        // The child must have died from the signal, not from its own _exit(1).
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(reported, killAfter);

        SettingsStore store(file, SettingsStore::inMemory());
        // The hive must still open after the kill.
        ASSERT_TRUE(store.isAvailable(Hive::LocalMachine));
        // The child may have gone on past its last report; what it reported must be there.
        for (int i = 0; i <= last; ++i) {
            ASSERT_EQ(
                store.GetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Index")).toNumber(),
                i);
            // Only the last reported key may still hold its Item: that Item is deleted in the next
            // round, which may or may not have finished before the kill.
            if (i < last) {
                ASSERT_TRUE(store.GetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Item"))
                                .isMissing());
            }
        }
    }
}

TEST(SettingsStoreCrash, ABatchLastsWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("machine.db"));
    const QString key = QStringLiteral("Software\\Brindle");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        SettingsStore store(file, SettingsStore::inMemory());
        store.CreateKey(Hive::LocalMachine, key);
        store.SetValue(Hive::LocalMachine, key, QStringLiteral("Before"), 1, TypeNumber);
        {
            StoreBatch batch(store, Hive::LocalMachine);
            // A second batch opened inside the first; neither ends, because the child is killed
            // while paused.
            StoreBatch nested(store, Hive::LocalMachine);
            for (int i = 0; i < 100; ++i) {
                store.CreateKey(Hive::LocalMachine, key + QStringLiteral("\\%1").arg(i));
                store.SetValue(Hive::LocalMachine, key, QStringLiteral("In %1").arg(i), i,
                               TypeNumber);
            }
            const bool seen =
                store.GetValue(Hive::LocalMachine, key, QStringLiteral("In 99")).toNumber() == 99;
            const char report = seen ? 'y' : 'n';
            if (::write(fds[1], &report, 1) != 1)
                ::_exit(1);
            ::pause(); // killed inside the batch
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    char report = 0;
    ASSERT_EQ(::read(fds[0], &report, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    EXPECT_EQ(report, 'y'); // the batch reads its own writes

    SettingsStore store(file, SettingsStore::inMemory());
    // "Before" was written outside any batch and survives; nothing written inside the killed batch
    // does.
    EXPECT_EQ(store.GetValue(Hive::LocalMachine, key, QStringLiteral("Before")).toNumber(), 1);
    EXPECT_TRUE(store.GetValue(Hive::LocalMachine, key, QStringLiteral("In 0")).isMissing());
    // Key \5 was created only inside the lost batch, and SetValue creates no key, so this write is
    // dropped.
    store.SetValue(Hive::LocalMachine, key + QStringLiteral("\\5"), QStringLiteral("x"), 1,
                   TypeNumber);
    EXPECT_TRUE(store.GetValue(Hive::LocalMachine, key + QStringLiteral("\\5"), QStringLiteral("x"))
                    .isMissing());

    // And a batch that ends lasts.
    {
        // No commit() is called: leaving the scope ends the batch, unlike the killed child's
        // batch, which never ended.
        StoreBatch batch(store, Hive::LocalMachine);
        store.SetValue(Hive::LocalMachine, key, QStringLiteral("After"), 2, TypeNumber);
        store.DeleteValue(Hive::LocalMachine, key, QStringLiteral("Before"));
    }
    // A second store on the same file, opened while the first is still open, reads what the ended
    // batch wrote.
    SettingsStore reopened(file, SettingsStore::inMemory());
    EXPECT_EQ(reopened.GetValue(Hive::LocalMachine, key, QStringLiteral("After")).toNumber(), 2);
    EXPECT_TRUE(reopened.GetValue(Hive::LocalMachine, key, QStringLiteral("Before")).isMissing());
}
