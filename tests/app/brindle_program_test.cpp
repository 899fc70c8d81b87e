// The program as a user starts it.
#include "core/app_context.h"
#include "core/version.h"
#include "platform/instance_channel.h"
#include "support/http_test_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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

TEST(BrindleProgram, ASecondStartHandsItsFeedToTheRunningProgram)
{
    test::HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/handed.xml"),
                 test::HttpTestServer::ok("<rss><channel><title>Handed</title></channel></rss>"));
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(BRINDLE_PROGRAM), {QStringLiteral("--home"), home});
    ASSERT_TRUE(first.waitForStarted(30000));
    // The running program answers once its channel stands.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(platform::InstanceChannel::socketPath(home)); }, 30000));

    QProcess second;
    second.setProcessEnvironment(env);
    QString address = server.url(QStringLiteral("/handed.xml"));
    address.replace(QStringLiteral("http://"), QStringLiteral("feed://"));
    second.start(QStringLiteral(BRINDLE_PROGRAM), {QStringLiteral("--home"), home, address});
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The running program checks the feed in its add dialog.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return server.hits(QStringLiteral("/handed.xml")) > 0; }, 30000));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(30000);
}
