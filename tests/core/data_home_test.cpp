/*
 * Checks how resolveDataHome picks the data folder: a command-line path first, then BRINDLE_HOME,
 * then the standard writable data location plus /brindle. Also checks how hive file names are
 * built under it.
 */
#include "core/data_home.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace brindle;

TEST(DataHome, CommandLineThenEnvironmentThenXdg)
{
    const QByteArray old = qgetenv("BRINDLE_HOME");
    qputenv("BRINDLE_HOME", "/tmp/from-env/");
    EXPECT_EQ(resolveDataHome(QStringLiteral("/tmp/from-cli")), QStringLiteral("/tmp/from-cli"));
    // The trailing slash of the environment value is dropped.
    EXPECT_EQ(resolveDataHome(QString()), QStringLiteral("/tmp/from-env"));
    qunsetenv("BRINDLE_HOME");
    EXPECT_EQ(resolveDataHome(QString()),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/brindle"));
    EXPECT_EQ(resolveDataHome(QStringLiteral("relative")),
              QDir::current().absoluteFilePath(QStringLiteral("relative")));
    // Restores the previous value only if it was non-empty; otherwise the variable stays unset.
    if (!old.isEmpty())
        qputenv("BRINDLE_HOME", old);
}

TEST(DataHome, HiveFiles)
{
    const QString home = QStringLiteral("/data");
    EXPECT_EQ(localMachineHiveFile(home), QStringLiteral("/data/machine.db"));
    EXPECT_EQ(currentUserHiveFile(home, QStringLiteral("anna")),
              QStringLiteral("/data/users/anna.db"));
    // Nothing in a user name can lead the file out of the users folder.
    EXPECT_EQ(currentUserHiveFile(home, QStringLiteral("../x/y")),
              QStringLiteral("/data/users/user.._x_y.db"));
    // An empty user name gives the plain user.db file.
    EXPECT_EQ(currentUserHiveFile(home, QString()), QStringLiteral("/data/users/user.db"));
}
