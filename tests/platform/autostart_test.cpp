/*
 * Tests the Autostart class, which writes, detects and removes a brindle.desktop entry in a
 * per-user folder and a machine-wide folder. The fixture points both folders into a temporary
 * directory, and neither folder exists at first. Tests plant entries through write() or by hand,
 * then check them with isPresent() and by whether the file exists. apply() must leave an entry
 * only in the chosen location when switched on, and none in either location when switched off. A
 * failed write must keep a working entry elsewhere. Separate tests cover how the folders are
 * chosen from XDG variables and how commandLine() quotes arguments.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/scoped_env.h"

using brindle::platform::Autostart;
using Location = Autostart::Location;

using brindle::test::ScopedEnv;

namespace {

// The space in the path is not quoted. The "quoted" case below shows that isPresent compares the
// Exec value exactly as written, so this command must be stored unquoted to match.
const QString command = QStringLiteral("/home/ann/Brindle Apps/brindle");

// Both locations inside a temporary folder; neither folder exists at first.
class AutostartTest : public ::testing::Test
{
protected:
    // The user folder is passed first and the machine folder second. This works because dir is
    // declared before autostart, so the temporary directory exists before its paths are taken.
    AutostartTest()
        : autostart(dir.filePath(QStringLiteral("user/autostart")),
                    dir.filePath(QStringLiteral("machine/autostart")))
    {}

    // Bypasses Autostart::write so a test can plant any content. mkpath is needed because the
    // fixture's folders start missing. WriteOnly truncates, so each call replaces the previous
    // contents. The ASSERT_TRUE returns only from this helper, not from the calling test.
    void writeByHand(Location location, const QByteArray &contents)
    {
        const QString path = autostart.filePath(location);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Checks only that the file is there, not what it holds. An entry of another copy makes this
    // true while isPresent reports false.
    bool exists(Location location) const { return QFile::exists(autostart.filePath(location)); }

    QTemporaryDir dir;
    Autostart autostart;
};

} // namespace

TEST_F(AutostartTest, WrittenEntryIsAValidDesktopEntryWithTheCommand)
{
    autostart.write(Location::CurrentUser, command);

    const QString path = autostart.filePath(Location::CurrentUser);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("user/autostart/brindle.desktop")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting on '\n' and skipping empty parts makes the checks independent of a trailing
    // newline or blank lines. Only the first line's position is checked.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Brindle")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=") + command));

    // Writing for the current user must not create the machine-wide file.
    EXPECT_TRUE(autostart.isPresent(Location::CurrentUser, command));
    EXPECT_FALSE(autostart.isPresent(Location::LocalMachine, command));
    EXPECT_FALSE(exists(Location::LocalMachine));
}

// isPresent needs an Exec= line in the [Desktop Entry] group whose value equals the command
// exactly. CR LF line ends still match. A different case, an extra argument or surrounding quotes
// do not match, and an Exec line under a [Desktop Action ...] group does not count.
TEST_F(AutostartTest, PresentOnlyWithExactlyTheSameCommand)
{
    struct Case
    {
        const char *what;
        QByteArray contents;
        bool present;
    };
    const QByteArray exec = "Exec=" + command.toUtf8();
    const Case cases[] = {
        {"same command", "[Desktop Entry]\nType=Application\n" + exec + "\n", true},
        {"line ends CR LF", "[Desktop Entry]\r\nType=Application\r\n" + exec + "\r\n", true},
        {"another copy", "[Desktop Entry]\nExec=/opt/brindle/brindle\n", false},
        {"case differs", "[Desktop Entry]\nExec=/home/ann/brindle apps/brindle\n", false},
        {"with an argument", "[Desktop Entry]\n" + exec + " --home /tmp\n", false},
        {"quoted", "[Desktop Entry]\nExec=\"" + command.toUtf8() + "\"\n", false},
        {"no Exec line", "[Desktop Entry]\nType=Application\n", false},
        {"Exec of an action only",
         "[Desktop Entry]\nType=Application\n[Desktop Action Update]\n" + exec + "\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so no case depends on the ones before it.
        writeByHand(Location::LocalMachine, c.contents);
        EXPECT_EQ(autostart.isPresent(Location::LocalMachine, command), c.present);
    }
    // Once the file is gone, isPresent gives false rather than failing.
    QFile::remove(autostart.filePath(Location::LocalMachine));
    EXPECT_FALSE(autostart.isPresent(Location::LocalMachine, command));
}

// A second write replaces the first entry instead of adding a second Exec line, so only the newer
// command is present.
TEST_F(AutostartTest, WriteReplacesAnotherCopysEntry)
{
    autostart.write(Location::CurrentUser, QStringLiteral("/opt/old/brindle"));
    autostart.write(Location::CurrentUser, command);
    EXPECT_TRUE(autostart.isPresent(Location::CurrentUser, command));
    EXPECT_FALSE(autostart.isPresent(Location::CurrentUser, QStringLiteral("/opt/old/brindle")));
}

TEST_F(AutostartTest, ApplyLeavesAnEntryOnlyInTheActiveLocationWhenOn)
{
    const QString other = QStringLiteral("/opt/brindle/brindle");
    for (const Location active : {Location::CurrentUser, Location::LocalMachine}) {
        const Location inactive =
            active == Location::CurrentUser ? Location::LocalMachine : Location::CurrentUser;
        SCOPED_TRACE(active == Location::CurrentUser ? "current user" : "local machine");

        // Entries of another copy in both places, as left by an earlier installation.
        autostart.write(Location::CurrentUser, other);
        autostart.write(Location::LocalMachine, other);
        EXPECT_FALSE(autostart.isPresent(active, command));

        // Switching on writes the active location and deletes the inactive one, even though that
        // file held another copy's entry.
        autostart.apply(active, true, command);
        EXPECT_TRUE(autostart.isPresent(active, command));
        EXPECT_FALSE(exists(inactive));

        // The inactive entry is planted again to show that switching off removes both locations,
        // not only the active one.
        autostart.write(inactive, other);
        autostart.apply(active, false, command);
        EXPECT_FALSE(exists(active));
        EXPECT_FALSE(exists(inactive));
    }
}

// Switching off removes an entry whatever command its Exec line holds.
TEST_F(AutostartTest, ApplyWithOffRemovesAnotherCopysEntry)
{
    writeByHand(Location::CurrentUser, "[Desktop Entry]\nExec=/media/usb/brindle\n");
    EXPECT_FALSE(autostart.isPresent(Location::CurrentUser, command));
    autostart.apply(Location::CurrentUser, false, command);
    EXPECT_FALSE(exists(Location::CurrentUser));
}

// A plain file named "user" sits where the user folder should go, so creating user/autostart
// fails. write and apply(on) must return false and must not remove the machine entry that still
// starts the program. The blocker must stay a file. apply(off) succeeds because it only removes
// files, and it also deletes the machine entry.
TEST_F(AutostartTest, AFailedWriteKeepsTheEntryThatWorks)
{
    // The entry that starts the program today, in the other folder.
    autostart.write(Location::LocalMachine, command);
    // A file where the folder should be: the folder cannot be made.
    QFile blocker(dir.filePath(QStringLiteral("user")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(autostart.write(Location::CurrentUser, command));
    EXPECT_FALSE(autostart.apply(Location::CurrentUser, true, command));
    EXPECT_FALSE(autostart.isPresent(Location::CurrentUser, command));
    EXPECT_TRUE(autostart.isPresent(Location::LocalMachine, command));
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
    // Switching it off needs no write.
    EXPECT_TRUE(autostart.apply(Location::CurrentUser, false, command));
    EXPECT_FALSE(exists(Location::LocalMachine));
}

// fromEnvironment takes the user folder from XDG_CONFIG_HOME and the machine folder from the first
// non-empty entry of XDG_CONFIG_DIRS. Empty or relative values fall back to $HOME/.config and
// /etc/xdg. HOME is set first so the fallback path is known.
TEST(AutostartEnvironment, FoldersComeFromTheXdgVariables)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString first = dir.filePath(QStringLiteral("xdg1"));
    const QString second = dir.filePath(QStringLiteral("xdg2"));
    const ScopedEnv homeEnv("HOME", home.toUtf8());

    struct Case
    {
        const char *what;
        QByteArray configHome;
        QByteArray configDirs;
        QString currentUser;
        QString localMachine;
    };
    const Case cases[] = {
        {"both set", config.toUtf8(), (first + u':' + second).toUtf8(),
         config + QStringLiteral("/autostart"), first + QStringLiteral("/autostart")},
        {"empty entries skipped", config.toUtf8(), (u':' + second).toUtf8(),
         config + QStringLiteral("/autostart"), second + QStringLiteral("/autostart")},
        {"both empty", QByteArray(), QByteArray(), home + QStringLiteral("/.config/autostart"),
         QStringLiteral("/etc/xdg/autostart")},
        {"relative folders ignored", "relative/config", "relative/xdg",
         home + QStringLiteral("/.config/autostart"), QStringLiteral("/etc/xdg/autostart")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The ScopedEnv objects are made inside the loop body, so each case sets its own values
        // before fromEnvironment reads them.
        const ScopedEnv configHomeEnv("XDG_CONFIG_HOME", c.configHome);
        const ScopedEnv configDirsEnv("XDG_CONFIG_DIRS", c.configDirs);
        const Autostart autostart = Autostart::fromEnvironment();
        EXPECT_EQ(autostart.filePath(Location::CurrentUser),
                  c.currentUser + QStringLiteral("/brindle.desktop"));
        EXPECT_EQ(autostart.filePath(Location::LocalMachine),
                  c.localMachine + QStringLiteral("/brindle.desktop"));
    }
}

TEST(AutostartCommandLine, QuotesAndEscapesAsTheDesktopEntryRulesAsk)
{
    const struct
    {
        QStringList arguments;
        QString exec;
    } cases[] = {
        {{QStringLiteral("/usr/bin/brindle")}, QStringLiteral("/usr/bin/brindle")},
        {{QStringLiteral("/opt/my apps/brindle"), QStringLiteral("--home"),
          QStringLiteral("/data/100%")},
         QStringLiteral("\"/opt/my apps/brindle\" --home /data/100%%")},
        // Inside quotes " ` $ \ take a backslash; the key file then doubles every backslash.
        {{QStringLiteral("/a \"b\" $c\\d")}, QStringLiteral(R"("/a \\"b\\" \\$c\\\\d")")},
        // A line break can never end the Exec= line.
        {{QStringLiteral("/x\nHidden=true")}, QStringLiteral(R"("/x\nHidden=true")")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Autostart::commandLine(c.arguments), c.exec)
            << c.arguments.join(u'|').toStdString();
}

// Whatever escaping write applies to this command with quotes, spaces and $, isPresent still
// matches it against the same string.
TEST_F(AutostartTest, QuotedCommandReadsBackAsPresent)
{
    const QString quoted = Autostart::commandLine(
        {command, QStringLiteral("--home"), QStringLiteral("/home/ann/news $1")});
    autostart.write(Location::CurrentUser, quoted);
    EXPECT_TRUE(autostart.isPresent(Location::CurrentUser, quoted));
}
