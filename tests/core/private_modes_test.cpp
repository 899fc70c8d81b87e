/*
 * Checks that a data home and everything the program writes in it are open to the owner alone, and
 * that tightenDataHome narrows an existing home. Each test clears the umask in SetUp, builds a
 * home under a temporary folder, and reads modes back with lstat through modesBelow and modeOf.
 * The first test makes the home with makePrivatePath and fills it through the settings store and
 * file helpers. The second lays out loose modes, links and a folder of the user's own, then counts
 * what tightenDataHome changes and checks a second run changes nothing.
 */
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/file_helpers.h"
#include "core/private_modes.h"
#include "core/settings_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

// The mode of everything below the folder (links excluded), by relative name.
std::map<std::string, unsigned> modesBelow(const QString &folder)
{
    std::map<std::string, unsigned> modes;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info = {};
        // lstat reports on the link itself, so S_ISLNK skips links instead of recording their
        // target's mode. Masking with 07777 drops the file-type bits and keeps the permission,
        // setuid, setgid and sticky bits.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode))
            modes[QDir(folder).relativeFilePath(path).toStdString()] = info.st_mode & 07777;
    }
    return modes;
}

unsigned modeOf(const QString &path)
{
    struct stat info = {};
    // A failed lstat gives 0, which no expected mode equals, so a path that is not there fails the
    // comparison.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Every test here runs with the loosest umask, so that the modes seen are the program's own.
class PrivateModesTest : public ::testing::Test
{
protected:
    // umask returns the mask in force before, which TearDown puts back so later tests in the
    // process are not affected.
    void SetUp() override { m_umask = ::umask(0); }
    void TearDown() override { ::umask(m_umask); }

    QTemporaryDir m_dir;
    mode_t m_umask = 0;
};

TEST_F(PrivateModesTest, ANewDataHomeIsTheOwnersAlone)
{
    const QString home = m_dir.filePath(u"a/b/home"_s);
    ASSERT_TRUE(makePrivatePath(home));
    {
        SettingsStore store(localMachineHiveFile(home), currentUserHiveFile(home, u"reader"_s));
        const AppContext context = fillAppContext(store, home);
        store.SetValue(Hive::CurrentUser, context.rootKey, u"Name"_s, u"x"_s, TypeString);
        store.SetValue(Hive::LocalMachine, context.rootKey, u"Name"_s, u"x"_s, TypeString);
        ASSERT_TRUE(CreateFolder(context.customFolder + u"ABCD"_s));
        ASSERT_GT(WriteTextFile(context.customFolder + u"ABCD/news.xml"_s, u"<rss/>"_s), 0);
        // An empty file must still come out 0600.
        createPrivateFile(home + u"/empty"_s);

        const std::map<std::string, unsigned> modes = modesBelow(home);
        // The write-ahead log and shared memory of both hives stand while the store is open.
        for (const char *name : {"machine.db", "machine.db-wal", "machine.db-shm",
                                 "users/reader.db", "users/reader.db-wal", "users/reader.db-shm"})
            EXPECT_EQ(modes.count(name), 1u) << name;
        // Every entry is checked, not only the six hive files, so the ABCD folder, news.xml and
        // empty must also be 0700 for folders and 0600 for the rest.
        for (const auto &[name, mode] : modes) {
            const bool folder = QFileInfo(home + u'/' + QString::fromStdString(name)).isDir();
            EXPECT_EQ(mode, folder ? 0700u : 0600u) << name;
        }
    }
    EXPECT_EQ(modeOf(home), 0700u);
    EXPECT_EQ(modeOf(m_dir.filePath(u"a"_s)), 0700u);
    // Zero changes means a home made this way leaves tightenDataHome nothing to do.
    EXPECT_EQ(tightenDataHome(home), 0);
}

TEST_F(PrivateModesTest, AnOpenHomeIsTightenedOnceAndLinksAreLeftAlone)
{
    const QString home = m_dir.filePath(u"home"_s);
    const QString outside = m_dir.filePath(u"outside.txt"_s);
    ASSERT_TRUE(QDir().mkpath(home + u"/custom/ABCD"_s));
    for (const QString &file :
         QStringList{home + u"/machine.db"_s, home + u"/custom/ABCD/news.xml"_s,
                     home + u"/brindle.lock"_s, outside}) {
        QFile created(file);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        ASSERT_TRUE(created.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther));
    }
    for (const QString &folder : QStringList{home, home + u"/custom"_s, home + u"/custom/ABCD"_s})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // machine.db is made 0666 while the other files stay 0644, so both the group and other write
    // bits and the read bits must be cleared.
    ASSERT_EQ(::chmod(QFile::encodeName(home + u"/machine.db"_s).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(outside, home + u"/custom/ABCD/logo.gif"_s));
    // Something of the user's own beside the program's files.
    ASSERT_TRUE(QDir().mkpath(home + u"/bin"_s));
    const QString tool = home + u"/bin/tool"_s;
    ASSERT_TRUE(WriteFileBytes(tool, "#!/bin/sh\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home + u"/bin"_s).constData(), 0755), 0);
    const QString shared = m_dir.filePath(u"shared"_s);
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(shared, home + u"/custom/elsewhere"_s));

    // The six are home, custom and custom/ABCD (each 0755) and machine.db, news.xml and
    // brindle.lock; bin and bin/tool are neither changed nor counted.
    EXPECT_EQ(tightenDataHome(home), 6);
    EXPECT_EQ(modeOf(home), 0700u);
    EXPECT_EQ(modeOf(tool), 0755u);
    EXPECT_EQ(modeOf(home + u"/bin"_s), 0755u);
    // bin is removed so the loop below can require 0700 or 0600 of everything left.
    ASSERT_TRUE(QDir(home + u"/bin"_s).removeRecursively());
    for (const auto &[name, mode] : modesBelow(home)) {
        const bool folder = QFileInfo(home + u'/' + QString::fromStdString(name)).isDir();
        EXPECT_EQ(mode, folder ? 0700u : 0600u) << name;
    }
    // Nothing reached through a link changed.
    EXPECT_EQ(modeOf(outside), 0644u);
    EXPECT_EQ(modeOf(shared), 0755u);
    // A second run finds nothing left to change.
    EXPECT_EQ(tightenDataHome(home), 0);
    // The text is built from the path and count passed in, not from the folder on disk.
    EXPECT_EQ(dataHomeTightenedText(u"/h"_s, 6),
              u"The data home /h was open to other users: 6 files and folders made private"_s);
}

} // namespace
} // namespace brindle
