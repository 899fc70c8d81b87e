// Every store operation that returned must survive a kill of the process at any moment.
#include "core/settings_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace brindle;

namespace {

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
        store.SetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Item"), QString(500, u'x'),
                       TypeString);
        store.SetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Index"), i, TypeNumber);
        if (i > 0)
            store.DeleteValue(Hive::LocalMachine, itemKey(i - 1), QStringLiteral("Item"));
        if (::write(reportFd, &i, sizeof i) != sizeof i)
            ::_exit(1);
    }
}

} // namespace

TEST(SettingsStoreCrash, ReturnedOperationsSurviveAKill)
{
    for (const int killAfter : {1, 37, 400}) {
        SCOPED_TRACE(killAfter);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("machine.db"));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            writeUntilKilled(file, fds[1]);
        }
        ::close(fds[1]);
        int last = -1;
        int reported = 0;
        while (reported < killAfter && ::read(fds[0], &last, sizeof last) == sizeof last)
            ++reported;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(reported, killAfter);

        SettingsStore store(file, SettingsStore::inMemory());
        ASSERT_TRUE(store.isAvailable(Hive::LocalMachine));
        // The child may have gone on past its last report; what it reported must be there.
        for (int i = 0; i <= last; ++i) {
            ASSERT_EQ(
                store.GetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Index")).toNumber(),
                i);
            if (i < last) {
                ASSERT_TRUE(store.GetValue(Hive::LocalMachine, itemKey(i), QStringLiteral("Item"))
                                .isMissing());
            }
        }
    }
}
