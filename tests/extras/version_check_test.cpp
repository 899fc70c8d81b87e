#include "extras/version_check.h"

#include "core/activity_log.h"
#include "feed/feed_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

class VersionCheckTest : public ::testing::Test
{
protected:
    VersionCheckTest()
        : log([] { return QDateTime(QDate(2026, 5, 1), QTime(9, 30)); }, QLocale::c()),
          check(world.context, log, &world.desktop, {1, 1, 182},
                [this](const DownloadEntry &entry) { queued.append(entry); })
    {
        check.setClock([this] { return now; }, QLocale::c());
        QDir().mkpath(folder());
        world.context.webSpaceConfigured = true;
    }

    QString folder() const { return world.context.systemFolder + u"brindle"_s; }

    // The file as downloaded, then read by the check.
    void checkFile(const QByteArray &contents)
    {
        const QString path = folder() + u"/rss-version.txt"_s;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        check.CHECK_Version_File(path);
        EXPECT_FALSE(QFile::exists(path));
    }

    QString lastLine() const { return log.lines().last().text.section(u" - "_s, 2); }

    FeedWorld world;
    ActivityLog log;
    QList<DownloadEntry> queued;
    QDateTime now{QDate(2026, 5, 1), QTime(9, 0)}; // a Friday
    VersionCheck check;
};

TEST_F(VersionCheckTest, TheSameVersionIsNoUpdate)
{
    checkFile("1.1.0182\r\n");
    EXPECT_EQ(lastLine(),
              u"No update available, you already have the latest version of Brindle."_s);
    EXPECT_EQ(log.lines().last().iconKey, ActivityLog::iconKeyForKind(LogInformation, {}));
    EXPECT_TRUE(world.desktop.alerts.empty());
    EXPECT_TRUE(check.isDoneToday());
}

TEST_F(VersionCheckTest, ANewerBuildIsLoggedAndAlerted)
{
    checkFile("1.1.0200\r\n");
    EXPECT_EQ(lastLine(), u"There is an updated version of Brindle available. (v1.1 build 0200)"_s);
    ASSERT_EQ(world.desktop.alerts.size(), 1u);
    const RecordedAlert &alert = world.desktop.alerts[0];
    EXPECT_EQ(alert.title, u"Update available..."_s);
    EXPECT_EQ(alert.message, u"Brindle v1.1 build 200\r\n is available for download"_s);
    EXPECT_EQ(alert.seconds, 0);
}

TEST(VersionValue, FirstValueAndItsThreeNumbers)
{
    const struct
    {
        QString text;
        VersionNumbers expected;
    } cases[] = {
        {u"1.1.0182"_s, {1, 1, 182}},
        {u"  \"1.2.0215\",2026-05-01\r\n3.0.0"_s, {1, 2, 215}},
        {u"1.2.0215,\"x\""_s, {1, 2, 215}},
        {u"1.5\n"_s, {1, 0, 5}},     // one dot: the rest is the build
        {u"0215"_s, {0, 0, 215}},    // no dot: all build
        {u"a.b.c"_s, {0, 0, 0}},     // letters
        {u"v1.2.3"_s, {0, 2, 3}},    // letters before a number
        {u"1x.2y.3z"_s, {1, 2, 3}},  // letters after each number
        {u"\r\n1.2.3"_s, {0, 0, 0}}, // an empty first line
        {u""_s, {0, 0, 0}},
        {u"1.1.0182.9"_s, {1, 1, 183}}, // a fourth part is the fraction of the build
        {u"2.0.99999999999"_s, {2, 0, 2147483647}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const VersionNumbers numbers = parseVersionValue(firstValue(c.text));
        EXPECT_EQ(numbers.major, c.expected.major);
        EXPECT_EQ(numbers.minor, c.expected.minor);
        EXPECT_EQ(numbers.build, c.expected.build);
    }
}

TEST(VersionValue, TheComparisonIsOrdered)
{
    const struct
    {
        VersionNumbers published;
        bool newer;
    } cases[] = {
        {{1, 2, 100}, false}, // an older major with a higher minor and build
        {{1, 9, 9999}, false}, {{2, 0, 300}, false}, {{2, 0, 299}, false},
        {{2, 0, 301}, true},   {{2, 1, 0}, true},    {{3, 0, 0}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(
            std::vector<int>{c.published.major, c.published.minor, c.published.build}));
        EXPECT_EQ(isNewerVersion(c.published, {2, 0, 300}), c.newer);
    }
}

TEST_F(VersionCheckTest, AnOlderPublishedVersionIsNoUpdate)
{
    VersionCheck newer(world.context, log, &world.desktop, {2, 0, 300},
                       [](const DownloadEntry &) {});
    const QString path = folder() + u"/rss-version.txt"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1.2.0100");
    file.close();
    newer.CHECK_Version_File(path);
    EXPECT_EQ(lastLine(),
              u"No update available, you already have the latest version of Brindle."_s);
    EXPECT_TRUE(world.desktop.alerts.empty());
}

TEST_F(VersionCheckTest, AHugeOrOddFileGivesAResultAndNoCrash)
{
    checkFile("1.1." + QByteArray(1024 * 1024, '9'));
    EXPECT_TRUE(lastLine().endsWith(u"(v1.1 build 3647)"_s)) << lastLine().toStdString();
    checkFile("no version here");
    EXPECT_EQ(lastLine(),
              u"No update available, you already have the latest version of Brindle."_s);
}

TEST_F(VersionCheckTest, EachCallQueuesUntilACheckIsDoneThenOnlyOnTheNextDay)
{
    check.QUEUE_Version_Check();
    check.QUEUE_Version_Check();
    ASSERT_EQ(queued.size(), 2);
    const DownloadEntry &entry = queued[0];
    EXPECT_EQ(entry.downloadUrl, world.context.webSpaceBase + u"rss-version.txt"_s);
    EXPECT_EQ(entry.siteId, QString());
    EXPECT_EQ(entry.savePath, world.context.systemFolder + u"brindle"_s);
    EXPECT_EQ(entry.siteName, QString());
    EXPECT_EQ(entry.action, u"VERSION_CHECK"_s);

    // Both downloads are read and both report.
    checkFile("1.1.0182");
    checkFile("1.1.0183");
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].text.endsWith(u"latest version of Brindle."_s));
    EXPECT_TRUE(log.lines()[1].text.endsWith(u"(v1.1 build 0183)"_s));

    check.QUEUE_Version_Check();
    EXPECT_EQ(queued.size(), 2); // done today
    now = now.addDays(1);
    check.QUEUE_Version_Check();
    EXPECT_EQ(queued.size(), 3);
    EXPECT_FALSE(check.isDoneToday());
}

// An unreachable version file used to be asked for at every due subscription, all day long.
TEST_F(VersionCheckTest, AFailedCheckWaitsForTheNextDayAndNoWebSpaceMeansNoCheck)
{
    check.QUEUE_Version_Check();
    check.versionCheckFailed();
    check.QUEUE_Version_Check();
    EXPECT_EQ(queued.size(), 1);
    now = now.addDays(1);
    check.QUEUE_Version_Check();
    EXPECT_EQ(queued.size(), 2);

    world.context.webSpaceConfigured = false;
    now = now.addDays(1);
    check.QUEUE_Version_Check();
    EXPECT_EQ(queued.size(), 2);
}

} // namespace
