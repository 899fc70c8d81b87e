// The program as a user starts it.
#include "core/app_context.h"
#include "core/version.h"
#include "platform/instance_channel.h"
#include "support/http_test_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace brindle;

TEST(BrindleProgram, PrintsItsVersion)
{
    QProcess program;
    program.start(QStringLiteral(BRINDLE_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
              makeVersionText(version::major, version::minor, version::revision));
}

TEST(BrindleProgram, StartsOnAnEmptyDataHome)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The version check of the start finds nobody listening instead of the real web space.
    env.insert(QStringLiteral("BRINDLE_WEB_SPACE"), QStringLiteral("http://127.0.0.1:9/"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BRINDLE_PROGRAM), {QStringLiteral("--home"), home});
    ASSERT_TRUE(program.waitForStarted(30000));

    const QStringList expected = {QStringLiteral("machine.db"), QStringLiteral("custom"),
                                  QStringLiteral("system"), QStringLiteral("system/Group Icons"),
                                  QStringLiteral("system/Subscription Icons")};
    const auto allThere = [&] {
        for (const QString &name : expected) {
            if (!QFile::exists(home + u'/' + name))
                return false;
        }
        return QDir(home + QStringLiteral("/users")).entryList({QStringLiteral("*.db")}).size() ==
               1;
    };
    const QDeadlineTimer deadline(30000);
    while (!allThere() && !deadline.hasExpired() && program.state() == QProcess::Running)
        QTest::qWait(20);
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(allThere());
    program.kill();
    program.waitForFinished(30000);
}

// The program running on a data home, its channel standing; killed at the end.
class RunningProgram
{
public:
    explicit RunningProgram(const QString &home) : m_home(home)
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The version check of the start finds nobody listening instead of the real web space.
        environment.insert(QStringLiteral("BRINDLE_WEB_SPACE"),
                           QStringLiteral("http://127.0.0.1:9/"));
    }
    ~RunningProgram() { kill(); }

    // True once the program answers on its channel.
    bool start()
    {
        m_program.setProcessEnvironment(environment);
        m_program.start(QStringLiteral(BRINDLE_PROGRAM), {QStringLiteral("--home"), m_home});
        return m_program.waitForStarted(30000) &&
               QTest::qWaitFor(
                   [&] {
                       return platform::InstanceChannel::sendShow(m_home, 500).kind ==
                              platform::InstanceChannel::Answer::Kind::Taken;
                   },
                   30000);
    }
    bool running() const { return m_program.state() == QProcess::Running; }
    void kill()
    {
        m_program.kill();
        m_program.waitForFinished(30000);
    }

    // A second start on the same data home, to its end.
    void startAgain(QProcess &second, const QStringList &arguments) const
    {
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(BRINDLE_PROGRAM),
                     QStringList{QStringLiteral("--home"), m_home} + arguments);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

private:
    QString m_home;
    QProcess m_program;
};

namespace {

// Modes that let anyone but the owner in, by name below the folder (links left out).
QStringList openToOthers(const QString &folder)
{
    QStringList open;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (!entry.isSymLink() && (entry.permissions() & 0x0077) != 0)
            open << entry.filePath();
    }
    return open;
}

} // namespace

TEST(BrindleProgram, ItsDataHomeIsPrivateNewOrOld)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    // The loosest umask, inherited by the program.
    const auto restoreUmask = qScopeGuard([umask = ::umask(0)] { ::umask(umask); });
    {
        RunningProgram program(home);
        ASSERT_TRUE(program.start());
        // Both hives stand with their write-ahead logs.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return QFile::exists(home + QStringLiteral("/machine.db-shm")) &&
                       !QDir(home + QStringLiteral("/users"))
                            .entryList({QStringLiteral("*.db-shm")})
                            .isEmpty();
            },
            30000));
        EXPECT_EQ(openToOthers(dir.path()), QStringList());
    }

    // A home as an earlier version left it: open to every local user.
    QDirIterator entries(home,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        ::chmod(QFile::encodeName(entry.filePath()).constData(), entry.isDir() ? 0755 : 0644);
    }
    ::chmod(QFile::encodeName(home).constData(), 0755);
    ASSERT_FALSE(openToOthers(home).isEmpty());
    {
        RunningProgram program(home);
        ASSERT_TRUE(program.start());
        EXPECT_EQ(openToOthers(dir.path()), QStringList());
    }
}

TEST(BrindleProgram, ASecondStartHandsItsFeedToTheRunningProgram)
{
    test::HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/handed.xml"),
                 test::HttpTestServer::ok("<rss><channel><title>Handed</title></channel></rss>"));
    QTemporaryDir dir;
    RunningProgram first(dir.filePath(QStringLiteral("home")));
    ASSERT_TRUE(first.start());

    QProcess second;
    QString address = server.url(QStringLiteral("/handed.xml"));
    address.replace(QStringLiteral("http://"), QStringLiteral("feed://"));
    first.startAgain(second, {address});
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The running program checks the feed in its add dialog.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return server.hits(QStringLiteral("/handed.xml")) > 0; }, 30000));
    EXPECT_TRUE(first.running());
}

// Started again on the same data home without an address, it asks the running program to come
// to the front and ends without a word; also after a program killed earlier left its socket.
TEST(BrindleProgram, ASecondStartWithoutAnAddressBringsTheRunningProgramForward)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    {
        RunningProgram killed(home);
        ASSERT_TRUE(killed.start());
    }
    ASSERT_TRUE(QFile::exists(platform::InstanceChannel::socketPath(home)));

    RunningProgram first(home);
    ASSERT_TRUE(first.start());
    QProcess second;
    first.startAgain(second, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(first.running());
}
