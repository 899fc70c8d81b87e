/*
 * Tests the add command. Most cases run the real BRINDLE_CLI program on a temporary data home,
 * while an in-process HTTP server answers from routes set in SetUp; argument refusals call
 * cli::runAdd directly instead. SetUp seeds the store with the default group and a group TECHX,
 * each with a name. The helpers open the store afresh on each call through withStore, so reads
 * made after a run see what the program wrote. runProgram waits through a QSignalSpy rather than a
 * blocking wait, so the test's event loop keeps serving the feeds while the program downloads
 * them.
 */
#include "cli/cli_commands.h"
#include "core/app_context.h"
#include "core/crc32.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "platform/user_name.h"
#include "support/file_size_limit.h"
#include "support/http_test_server.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;
using brindle::test::HttpTestServer;

namespace {

// A minimal RSS document with one item, whose title is the channel title followed by " one".
QByteArray feed(const QByteArray &title)
{
    return "<rss><channel><title>" + title +
           "</title><link>http://example.org/</link>"
           "<item><title>" +
           title + " one</title><guid>1</guid></item></channel></rss>";
}

struct ProgramRun
{
    // Stays -1 when the program does not finish within the wait, so a hang fails the status
    // checks.
    int status = -1;
    QString out;
    QString error;
};

class CliAdd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // Two valid feeds, a 404 and an HTML page: the page has a 200 status but its body is not
        // RSS.
        server.route(u"/daily.xml"_s, HttpTestServer::ok(feed("Daily")));
        server.route(u"/weekly.xml"_s, HttpTestServer::ok(feed("Weekly")));
        server.route(u"/gone.xml"_s, HttpTestServer::status(404));
        server.route(u"/page.xml"_s, HttpTestServer::ok("<html></html>", "text/html"));
        withStore([](SettingsStore &store, const AppContext &context) {
            SubscriptionStore subscriptions(store, context);
            // The list is each group id followed by a comma, default group first.
            store.SetValue(context.hive, context.groupsKey, u"Group ID List"_s,
                           QString(context.defaultGroupId + u",TECHX,"_s), TypeString);
            // Each group also needs its own key, and the refusal of NOPEX below shows that only
            // groups set up this way are accepted.
            for (const QString &id : {context.defaultGroupId, u"TECHX"_s})
                store.CreateKey(context.hive, subscriptions.groupKey(id));
            subscriptions.setGroupText(context.defaultGroupId, u"Name"_s, u"Subscriptions"_s);
            subscriptions.setGroupText(u"TECHX"_s, u"Name"_s, u"Tech"_s);
        });
    }

    template <typename Use>
    void withStore(const Use &use)
    {
        // Both hive files of the home are opened for the current user name, and the store is
        // closed again when the call returns.
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        use(store, context);
    }

    QString siteText(const QString &siteId, const QString &name)
    {
        QString text;
        withStore([&](SettingsStore &store, const AppContext &context) {
            text = SubscriptionStore(store, context).siteValue(siteId, name).toText();
        });
        return text;
    }

    QStringList siteIds()
    {
        QStringList ids;
        withStore([&](SettingsStore &store, const AppContext &context) {
            ids = SubscriptionStore(store, context).siteIds();
        });
        return ids;
    }

    // The real program; the test's event loop serves the feeds meanwhile.
    // fileSizeLimit: as on a full disk, when above 0.
    ProgramRun runProgram(const QStringList &arguments, rlim_t fileSizeLimit = 0)
    {
        QProcess program;
        // Caps the size of the files the child process may write, so the store's writes fail
        // partway.
        if (fileSizeLimit > 0)
            test::limitFileSize(program, fileSizeLimit);
        // The spy is attached before start so the finished signal cannot be missed.
        QSignalSpy finished(&program, &QProcess::finished);
        program.start(QStringLiteral(BRINDLE_CLI),
                      QStringList{u"--home"_s, home.path(), u"add"_s} + arguments);
        ProgramRun run;
        // The wait spins the event loop, which is what lets the server answer the program.
        if (!finished.wait(60000))
            return run;
        run.status = program.exitCode();
        run.out = QString::fromUtf8(program.readAllStandardOutput());
        run.error = QString::fromUtf8(program.readAllStandardError());
        return run;
    }

    // The expected SiteId is the CRC-32 of the lowercased full address.
    QString idOf(const QString &path) const { return StringCRC32(server.url(path).toLower()); }

    QTemporaryDir home;
    HttpTestServer server;
};

} // namespace

TEST_F(CliAdd, AddsEachAddressUnderTheGroupAndPrintsItsSiteId)
{
    // The second address ends in a slash.
    const ProgramRun run = runProgram(
        {u"--group"_s, u"TECHX"_s, server.url(u"/daily.xml"_s), server.url(u"/weekly.xml/"_s)});
    EXPECT_EQ(run.status, 0) << run.error.toStdString();
    EXPECT_EQ(run.error, QString());
    // The ids are computed from the addresses without the slash, so the test expects the program
    // to drop it before hashing and storing.
    const QStringList added = {idOf(u"/daily.xml"_s), idOf(u"/weekly.xml"_s)};
    // One id per line, in argument order.
    EXPECT_EQ(run.out, added.join(u'\n') + u'\n');
    EXPECT_EQ(siteIds(), added);
    EXPECT_EQ(siteText(added[1], u"RSS URL"_s), server.url(u"/weekly.xml"_s));
    EXPECT_EQ(siteText(added[1], u"Group"_s), u"TECHX"_s);
    EXPECT_EQ(siteText(added[1], u"CHANNEL Title"_s), u"Weekly"_s);
    EXPECT_EQ(siteText(added[1], u"Total Items"_s), u"1"_s);
}

TEST_F(CliAdd, RefusalsArePrintedAndTheOtherAddressesStillTried)
{
    // A 404, a valid feed, an HTML page, and the same valid feed again.
    const ProgramRun run = runProgram({server.url(u"/gone.xml"_s), server.url(u"/daily.xml"_s),
                                       server.url(u"/page.xml"_s), server.url(u"/daily.xml"_s)});
    // Status 1 when some addresses were refused, against 2 for refused arguments below.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, idOf(u"/daily.xml"_s) + u'\n');
    const QStringList lines = run.error.split(u'\n', Qt::SkipEmptyParts);
    // One line each for the 404, the non-RSS page and the duplicate, in argument order.
    ASSERT_EQ(lines.size(), 3) << run.error.toStdString();
    EXPECT_EQ(lines[0], u"Problem downloading...: Unable to download a valid RSS news feed file. / "
                        u"Please check you have entered the address correctly and that the site "
                        u"or the news feed is currently live. /  / The server returned error: "
                        u"Unknown Error"_s);
    EXPECT_TRUE(lines[1].startsWith(u"Problem downloading...: The file retrived does not appear "
                                    u"to be in a valid RSS format. /  / "_s))
        << lines[1].toStdString();
    EXPECT_EQ(
        lines[2],
        u"Subscription exists...: Daily /  / You are already subscribed to this news list."_s);
    EXPECT_EQ(siteIds(), QStringList{idOf(u"/daily.xml"_s)});
    // Refusals also leave an error.txt in the data home.
    EXPECT_TRUE(QFile::exists(home.filePath(u"error.txt"_s)));
}

TEST_F(CliAdd, BadArgumentsAndUnknownGroupsAreRefusedBeforeAnyDownload)
{
    const QString address = server.url(u"/daily.xml"_s);
    const struct
    {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{}, u"add needs at least one feed address"_s},
        {{u"--group"_s}, u"--group needs a group identifier"_s},
        {{u"--group"_s, u"NOPEX"_s, address}, u"no group NOPEX"_s},
        {{u"--colour"_s, address}, u"unknown option --colour"_s},
    };
    // Each case runs in-process, and every line written to either stream is gathered into one
    // buffer.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QByteArray written;
        const cli::CommandResult result =
            cli::runAdd(home.path(), c.arguments,
                        [&written](cli::OutputStream, const QByteArray &line) { written += line; });
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(written.isEmpty());
    }
    // Even the NOPEX case, which carries a valid address, must not reach the server.
    EXPECT_EQ(server.hits(u"/daily.xml"_s), 0);
    EXPECT_TRUE(siteIds().isEmpty());

    // A data home that does not exist is not made.
    const QString missing = home.filePath(u"missing"_s);
    // The home passed here is a path that does not exist.
    const cli::CommandResult result =
        cli::runAdd(missing, {address}, [](cli::OutputStream, const QByteArray &) {});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.error, u"no data home at "_s + missing);
    EXPECT_FALSE(QFile::exists(missing));
}

// On a full disk add used to print the SiteId and exit 0 with none of the feed's items stored.
// A SiteId is printed only for a subscription the store kept; what it could not keep is said.
TEST_F(CliAdd, AFeedTheStoreCannotKeepIsNotReportedAsAdded)
{
    QByteArray big = "<rss><channel><title>Big</title><link>http://example.org/</link>";
    // Many short items: the store takes more room for them than the feed file does.
    for (int n = 0; n < 3000; ++n) {
        // 3000 items, numbered from 0 as both title and guid.
        big += "<item><title>Story " + QByteArray::number(n) + "</title><guid>" +
               QByteArray::number(n) + "</guid></item>";
    }
    big += "</channel></rss>";
    server.route(u"/big.xml"_s, HttpTestServer::ok(big));
    // The limit is 160 KiB.
    const ProgramRun run = runProgram({server.url(u"/big.xml"_s)}, 160 * 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.error.contains(u"Unable to save to the settings store "_s +
                                   localMachineHiveFile(home.path()) + u": "_s))
        << run.error.toStdString();
    const QString id = idOf(u"/big.xml"_s);
    // Either outcome passes as long as the printed id and the stored subscription agree.
    EXPECT_EQ(run.out == id + u'\n', siteIds().contains(id)) << run.out.toStdString();
    // Whether or not the subscription is kept, it must not claim all 3000 items.
    EXPECT_NE(siteText(id, u"Total Items"_s), u"3000"_s);
}
