/*
 * Tests update-all, mostly through cli::runUpdateAll in this process, against an HttpTestServer on
 * the loopback address and a temporary home. SetUp writes three subscriptions straight into the
 * settings store: Good serves two items, Gone answers 404, and Moved is redirected to a feed of
 * one item; BRINDLE_WEB_SPACE points the version check and the custom-content packages at the same
 * server. runInProcess collects the lines the command hands to its callback and strips their date
 * and time, and siteNumber reopens the store to read what a run saved. Other tests cover
 * concurrent jobs, a 304 answer, packages, a missing web space, a locked store and the real
 * program.
 */
#include "cli/cli_commands.h"
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/file_helpers.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "core/text_helpers.h"
#include "extras/rar_writer.h"
#include "platform/user_name.h"
#include "support/http_test_server.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

using namespace brindle;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using brindle::test::HttpTestServer;

namespace {

// Builds an RSS document titled Daily with one item per title, whose guid is the title too; titles
// go in as UTF-8 without escaping, so they must hold no markup characters.
QByteArray feed(const QStringList &titles)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel>"
                      "<title>Daily</title><link>http://example.org/</link>";
    for (const QString &title : titles)
        text +=
            "<item><title>" + title.toUtf8() + "</title><guid>" + title.toUtf8() + "</guid></item>";
    return text + "</channel></rss>";
}

class CliUpdateAll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // listen must succeed before server.url can give addresses to the subscriptions and the
        // web space.
        ASSERT_TRUE(server.listen());
        // The version file and the packages come from the loopback server too.
        webSpace.emplace("BRINDLE_WEB_SPACE", server.url(u"/space/"_s).toUtf8());
        // Version 0.0.0000, so the version check finds nothing newer.
        server.route(u"/space/rss-version.txt"_s, HttpTestServer::ok("0.0.0000\r\n"));
        // The store and context live only in SetUp, so they are closed before a test starts a run.
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        SubscriptionStore subscriptions(store, context);
        // The channel title is what the log calls each subscription, as in "Downloading Good".
        const auto subscribe = [&](const QString &id, const QString &title, const QString &path) {
            NewSubscription subscription;
            subscription.siteId = id;
            subscription.address = server.url(path);
            subscription.groupId = context.defaultGroupId;
            subscription.channel[ChannelDetails::Title] = title;
            subscriptions.createSubscription(subscription);
        };
        // The first test expects a run with one job to work the subscriptions in this order.
        subscribe(u"GOODX"_s, u"Good"_s, u"/good.xml"_s);
        subscribe(u"GONEX"_s, u"Gone"_s, u"/gone.xml"_s);
        subscribe(u"MOVEDX"_s, u"Moved"_s, u"/old.xml"_s);
        server.route(u"/good.xml"_s, HttpTestServer::ok(feed({u"a"_s, u"b"_s})));
        server.route(u"/gone.xml"_s, HttpTestServer::status(404));
        // The redirect target sits on the same host and is a file named feed.xml.
        server.route(u"/old.xml"_s, HttpTestServer::redirect("/new/feed.xml"));
        server.route(u"/new/feed.xml"_s, HttpTestServer::ok(feed({u"\u03b1"_s})));
    }

    QStringList runInProcess(const QStringList &arguments = {})
    {
        QByteArray out;
        // Each line arrives through the callback with its own line break; they are gathered in out
        // and split afterwards, dropping empty pieces.
        const cli::CommandResult result = cli::runUpdateAll(
            home.path(), arguments, [&out](const QByteArray &line) { out += line; });
        // Non-fatal, so a failed run still returns its lines for the test to show.
        EXPECT_EQ(result.status, 0) << result.error.toStdString();
        QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        for (QString &line : lines) {
            // Without the date and time; alerts and reasons have none.
            if (!line.startsWith(u"ALERT "_s) && !line.startsWith(u' '))
                line = line.section(u" - "_s, 2);
        }
        return lines;
    }

    qint32 siteNumber(const QString &siteId, const QString &name)
    {
        // A fresh store per call, so the value is the one the last run saved.
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        return SubscriptionStore(store, context).siteValue(siteId, name).toNumber();
    }

    QTemporaryDir home;
    HttpTestServer server;
    // Optional so that a test can remove the variable before a run.
    std::optional<brindle::test::ScopedEnv> webSpace;
};

} // namespace

TEST_F(CliUpdateAll, WorksTheQueueOffAndPrintsEveryLineAndAlert)
{
    const QStringList lines = runInProcess();
    // Three lines each for Good, Gone and Moved, then two for the version check.
    ASSERT_EQ(lines.size(), 11) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], u"Downloading Good"_s);
    EXPECT_TRUE(lines[1].startsWith(u"Good complete ("_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"ALERT Brindle v"_s));
    EXPECT_TRUE(lines[2].endsWith(u": Good / has 2 new items."_s)) << lines[2].toStdString();
    EXPECT_EQ(lines[3], u"Downloading Gone"_s);
    // Gone gets no alert; its error count becomes 1.
    EXPECT_EQ(lines[4], u"Gone download failed: Unknown. (Error count: 1)"_s);
    // Why, as the server said it, under the line.
    EXPECT_EQ(lines[5], u"    HTTP 404 Not Found"_s);
    EXPECT_EQ(lines[6], u"Downloading Moved"_s);
    EXPECT_TRUE(lines[7].startsWith(u"Moved complete ("_s));
    EXPECT_TRUE(lines[8].endsWith(u": Moved / has 1 new item."_s));
    // The version check, queued once after the subscriptions.
    EXPECT_EQ(lines[9], u"Checking for update..."_s);
    EXPECT_EQ(lines[10], u"No update available, you already have the latest version of Brindle."_s);

    // The stored totals and count match the lines: two items, one failure, one item through the
    // redirect.
    EXPECT_EQ(siteNumber(u"GOODX"_s, u"Total Items"_s), 2);
    EXPECT_EQ(siteNumber(u"GONEX"_s, u"Error Count"_s), 1);
    EXPECT_EQ(siteNumber(u"MOVEDX"_s, u"Total Items"_s), 1);
    // The followed redirect's file was renamed to the target's name, read, and removed; the
    // feed is kept as news.xml.
    EXPECT_TRUE(QFile::exists(home.filePath(u"custom/MOVEDX/news.xml"_s)));
    EXPECT_FALSE(QFile::exists(home.filePath(u"custom/MOVEDX/feed.xml"_s)));
    // The feed is not kept under the file name from its address.
    EXPECT_FALSE(QFile::exists(home.filePath(u"custom/GOODX/good.xml"_s)));
}

// --jobs: the same lines and results, several downloads at once, never three from one host.
TEST_F(CliUpdateAll, SeveralDownloadsAtOnceGiveTheSameResults)
{
    // Good arrives slowly, so that the others start beside it.
    server.route(u"/good.xml"_s, HttpTestServer::slow(feed({u"a"_s, u"b"_s}), 40, 10ms));
    // Three jobs are allowed, but all three subscriptions are on the loopback host, so the third
    // has to wait.
    const QStringList lines = runInProcess({u"--jobs"_s, u"3"_s});
    ASSERT_EQ(lines.size(), 11) << lines.join(u'\n').toStdString();
    // Good is still arriving when Gone starts beside it.
    EXPECT_EQ(lines.mid(0, 2), QStringList({u"Downloading Good"_s, u"Downloading Gone"_s}));
    // Moved, from the same host, waited for one of the two to end.
    EXPECT_GT(lines.indexOf(u"Downloading Moved"_s),
              lines.indexOf(u"Gone download failed: Unknown. (Error count: 1)"_s));
    // A failure's reason stays right under its line.
    EXPECT_EQ(lines.value(lines.indexOf(u"Gone download failed: Unknown. (Error count: 1)"_s) + 1),
              u"    HTTP 404 Not Found"_s);
    // Each of these appears exactly once even with downloads overlapping; the version check still
    // runs only once.
    for (const QString &expected :
         {u"Gone download failed: Unknown. (Error count: 1)"_s, u"Checking for update..."_s,
          u"No update available, you already have the latest version of Brindle."_s}) {
        EXPECT_EQ(lines.count(expected), 1) << expected.toStdString();
    }
    const auto countOf = [&lines](const QString &pattern) {
        // Counts matching lines wherever they are, since their order now varies.
        return lines.filter(QRegularExpression(pattern)).size();
    };
    EXPECT_EQ(countOf(u"^Good complete \\("_s), 1);
    EXPECT_EQ(countOf(u"^Moved complete \\("_s), 1);
    EXPECT_EQ(countOf(u": Good / has 2 new items.$"_s), 1);
    EXPECT_EQ(countOf(u": Moved / has 1 new item.$"_s), 1);
    EXPECT_EQ(siteNumber(u"GOODX"_s, u"Total Items"_s), 2);
    EXPECT_EQ(siteNumber(u"GONEX"_s, u"Error Count"_s), 1);
    EXPECT_EQ(siteNumber(u"MOVEDX"_s, u"Total Items"_s), 1);

    // Nine is over the limit of 8, x is not a number, and a bare --jobs has no value; each gets
    // the same error text.
    for (const QStringList &wrong : {QStringList{u"--jobs"_s, u"9"_s},
                                     QStringList{u"--jobs"_s, u"x"_s}, QStringList{u"--jobs"_s}}) {
        const cli::CommandResult result =
            cli::runUpdateAll(home.path(), wrong, [](const QByteArray &) {});
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(result.error, u"update-all takes only --jobs N, N from 1 to 8"_s);
    }
}

TEST_F(CliUpdateAll, AFeedNamedNewsXmlKeepsItsFeed)
{
    // Points Good at an address whose file name is the one the feed is kept under, news.xml.
    server.route(u"/news.xml"_s, HttpTestServer::ok(feed({u"x"_s})));
    {
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        // The enclosing block closes the store before the run.
        SubscriptionStore(store, context)
            .setSiteText(u"GOODX"_s, u"RSS URL"_s, server.url(u"/news.xml"_s));
    }
    runInProcess();
    // The downloaded file, though named like the kept feed, is not removed after being read, and
    // its one item is stored.
    EXPECT_TRUE(QFile::exists(home.filePath(u"custom/GOODX/news.xml"_s)));
    EXPECT_EQ(siteNumber(u"GOODX"_s, u"Total Items"_s), 1);
}

// The second run asks whether the feed changed; the 304 completes it without merging again.
TEST_F(CliUpdateAll, AnUnchangedFeedIsAnsweredNotModified)
{
    // The first run gets the feed with an ETag, which the next request must send back.
    server.route(u"/good.xml"_s,
                 HttpTestServer::ok(feed({u"a"_s, u"b"_s})).header("ETag", "\"g1\""));
    runInProcess();
    HttpTestServer::Response notModified;
    notModified.status = 304;
    // A 304 with no body for the second run.
    server.route(u"/good.xml"_s, notModified);
    const QStringList lines = runInProcess();
    // The second request carried the ETag saved by the first.
    EXPECT_TRUE(server.lastRequest(u"/good.xml"_s).contains("\r\nIf-None-Match: \"g1\"\r\n"));
    // The first run took the channel's title.
    const qint32 size = FileLength(home.filePath(u"custom/GOODX/news.xml"_s));
    // The name is now Daily, the channel title taken on the first run, rather than Good.
    EXPECT_EQ(lines.value(1), u"Daily complete ("_s + SizeText(size) + u')')
        << lines.join(u'\n').toStdString();
    // Still two items: the 304 neither merged again nor cleared them.
    EXPECT_EQ(siteNumber(u"GOODX"_s, u"Total Items"_s), 2);
}

TEST_F(CliUpdateAll, TheProgramRunsWithoutADisplayAndEnds)
{
    QProcess program;
    // A spy instead of waitForFinished, which would block this thread and with it the server.
    QSignalSpy finished(&program, &QProcess::finished);
    // No environment is set on the QProcess, so the child inherits BRINDLE_WEB_SPACE from the
    // fixture.
    program.start(QStringLiteral(BRINDLE_CLI), {u"--home"_s, home.path(), u"update-all"_s});
    ASSERT_TRUE(finished.wait(60000)); // the test's event loop serves the feeds meanwhile
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.contains(u"Good complete ("_s));
    EXPECT_TRUE(out.contains(u": Good / has 2 new items."_s));
    EXPECT_TRUE(out.contains(u"Gone download failed: Unknown. (Error count: 1)"_s));
    // At least one request for Good reached the server, so the feed really came from this process.
    EXPECT_GE(server.hits(u"/good.xml"_s), 1);
}

TEST_F(CliUpdateAll, UnpacksThePackagesOfTheDailyCheckAndReportsANewerVersion)
{
    {
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        // A number 1 under this name in the root key turns on the daily custom-content check,
        // which fetches a package per subscription.
        store.SetValue(context.hive, context.rootKey, u"Default Daily CC Check"_s, 1, TypeNumber);
    }
    using brindle::testing::rar4;
    // rar4 builds a RAR archive from name and content pairs; entry names use backslashes and sit
    // under the subscription's id.
    server.route(u"/space/custom/GOODX.rar.cc"_s,
                 HttpTestServer::ok(
                     rar4({{"GOODX\\custom.ini", "[custom]"}, {"GOODX\\logo.gif", "GIF89a"}})));
    server.route(u"/space/custom/MOVEDX.rar.cc"_s,
                 HttpTestServer::ok(rar4(
                     {{"MOVEDX\\a.htm", "a"}, {"..\\..\\brindle-escaped-package-file", "pwned"}})));
    // A newer version, 99.0 build 0007, with a second field after the comma.
    server.route(u"/space/rss-version.txt"_s, HttpTestServer::ok("\"99.0.0007\",2026\r\n"));

    const QStringList lines = runInProcess();
    const QString joined = lines.join(u'\n');
    const auto has = [&](const QString &line) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << joined.toStdString();
    };
    has(u"Unpacked GOODX\\custom.ini"_s);
    has(u"Unpacked GOODX\\logo.gif"_s);
    // A package with a refused entry puts nothing in place.
    EXPECT_FALSE(lines.contains(u"Unpacked MOVEDX\\a.htm"_s)) << joined.toStdString();
    // The refusal names the package file in the home's custom folder.
    has(u"Erro unpacking "_s + home.path() + u"/custom/MOVEDX.rar.cc. Unsafe file name"_s);
    // Gone has no package route, so its content is reported unavailable.
    has(u"Custom content for Gone not available."_s);
    has(u"There is an updated version of Brindle available. (v99.0 build 0007)"_s);
    // The same build shows as 0007 in the log line above and as 7 in the alert.
    has(u"ALERT Update available...: Brindle v99.0 build 7 /  is available for download"_s);

    QFile ini(home.filePath(u"custom/GOODX/custom.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), "[custom]");
    // The climbing entry wrote nothing above the home.
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath(u"../brindle-escaped-package-file"_s)));
    // The packages and the version file are gone once read.
    EXPECT_FALSE(QFile::exists(home.filePath(u"custom/GOODX.rar.cc"_s)));
    EXPECT_FALSE(QFile::exists(home.filePath(u"custom/MOVEDX.rar.cc"_s)));
    // The version file is not left in system/brindle either.
    EXPECT_FALSE(QFile::exists(home.filePath(u"system/brindle/rss-version.txt"_s)));
}

// Without a web space nothing is asked of the placeholder address: no version check, no
// package; the log says so once. A "Web Space" value in the root key names one.
TEST_F(CliUpdateAll, WithoutAWebSpaceNeitherVersionNorPackagesAreFetched)
{
    {
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        store.SetValue(context.hive, context.rootKey, u"Default Daily CC Check"_s, 1, TypeNumber);
    }
    // The version file is served, so any fetch would show in the hits.
    server.route(u"/space/rss-version.txt"_s, HttpTestServer::ok("\"1.0.0001\"\r\n"));
    webSpace.reset();
    // With the fixture's variable dropped, this sets it empty for the rest of the test; an empty
    // value counts as no web space.
    const brindle::test::ScopedEnv none("BRINDLE_WEB_SPACE", QByteArray());
    const QStringList lines = runInProcess();
    // Logged once, though both the version check and the packages would need the web space.
    EXPECT_EQ(lines.count(webSpaceUnsetText()), 1) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(u"Checking for update..."_s));
    EXPECT_FALSE(lines.join(u'\n').contains(u"Custom content"_s));
    EXPECT_EQ(server.hits(u"/space/rss-version.txt"_s), 0);

    {
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        // With the variable still empty, the store's Web Space value alone names the server.
        store.SetValue(context.hive, context.rootKey, u"Web Space"_s, server.url(u"/space/"_s),
                       TypeString);
    }
    EXPECT_TRUE(runInProcess().contains(u"Checking for update..."_s));
    // Exactly one fetch, from the second run only.
    EXPECT_EQ(server.hits(u"/space/rss-version.txt"_s), 1);
}

// Another process holds the store in a transaction: each merge fails at once, the log names the
// store's file, and no feed is called complete or announced.
TEST_F(CliUpdateAll, ALockedStoreFailsEachFeedPromptlyAndClaimsNothing)
{
    const QString machine = localMachineHiveFile(home.path());
    sqlite3 *other = nullptr;
    // A second SQLite connection, in this process, to the local machine hive file.
    ASSERT_EQ(sqlite3_open(machine.toUtf8().constData(), &other), SQLITE_OK);
    // Takes a lock that the run's writes cannot pass until COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Times the run to show that each merge fails quickly rather than waiting long on the lock.
    QElapsedTimer timer;
    timer.start();
    const QStringList lines = runInProcess();
    const qint64 elapsed = timer.elapsed();
    // Released after the run, whatever it printed.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Fifteen seconds for the whole run.
    EXPECT_LT(elapsed, 15000);
    const QString joined = lines.join(u'\n');
    // The message names the file and carries SQLite's "database is locked".
    EXPECT_TRUE(lines.contains(u"Unable to save to the settings store "_s + machine +
                               u": database is locked"_s))
        << joined.toStdString();
    // Both fetched feeds fail at the save, each with its error count set to 1.
    EXPECT_TRUE(lines.contains(u"Good download failed: File Save Error. (Error count: 1)"_s))
        << joined.toStdString();
    EXPECT_TRUE(lines.contains(u"Moved download failed: File Save Error. (Error count: 1)"_s));
    EXPECT_FALSE(joined.contains(u" complete ("_s)) << joined.toStdString();
    EXPECT_FALSE(joined.contains(u"ALERT"_s));
    // Nothing of Good reached the store.
    EXPECT_EQ(siteNumber(u"GOODX"_s, u"Total Items"_s), 0);

    // The lock is gone: the next run stores everything.
    runInProcess();
    // With the lock released, the same home takes both items.
    EXPECT_EQ(siteNumber(u"GOODX"_s, u"Total Items"_s), 2);
}
