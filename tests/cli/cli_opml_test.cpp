/*
 * Runs the brindle-cli program as a child process to test OPML import and export against a
 * temporary home. Every run goes through CliOpml::run, which puts --home and the fixture's
 * temporary directory before the command's arguments, can cap the child's file size to act like a
 * full disk, and returns the exit status and both output streams. siteIds then opens the settings
 * store in that same home to check what the child actually kept. The tests cover a round trip,
 * refused files and arguments, and stores that cannot be written or opened.
 */
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "platform/user_name.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// Outcome of one child run; status stays -1 and both streams stay empty when the child has not
// finished within the timeout, which fails any check on the status.
struct ProgramRun
{
    int status = -1;
    QString out;
    QString error;
};

class CliOpml : public ::testing::Test
{
protected:
    // fileSizeLimit: as on a full disk, when above 0.
    ProgramRun run(const QStringList &arguments, rlim_t fileSizeLimit = 0)
    {
        QProcess program;
        // Zero, the default, leaves the child unlimited; limitFileSize is called before start,
        // while the process can still be set up.
        if (fileSizeLimit > 0)
            test::limitFileSize(program, fileSizeLimit);
        // BRINDLE_CLI is the program path given at build time; --home comes first so every command
        // of a test works on the fixture's one store.
        program.start(QStringLiteral(BRINDLE_CLI),
                      QStringList{u"--home"_s, home.path()} + arguments);
        ProgramRun result;
        // Sixty seconds; on timeout the default result is returned as it is.
        if (!program.waitForFinished(60000))
            return result;
        result.status = program.exitCode();
        result.out = QString::fromUtf8(program.readAllStandardOutput());
        result.error = QString::fromUtf8(program.readAllStandardError());
        return result;
    }

    QStringList siteIds()
    {
        // A new store on each call, opened from the same home's two hive files, so it reads what
        // the last child left on disk.
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        return SubscriptionStore(store, context).siteIds();
    }

    // gtest builds a fresh fixture for each test, so each test starts with an empty home that is
    // removed when the test ends.
    QTemporaryDir home;
};

QString fixturePath()
{
    return QStringLiteral(BRINDLE_TEST_DATA "/opml_nested_folders.opml");
}

} // namespace

TEST_F(CliOpml, ImportPrintsEachSubscriptionAndTheExportCarriesThemBack)
{
    // First import into the empty home: four subscriptions in two groups from the nested-folder
    // fixture.
    const ProgramRun imported = run({u"import-opml"_s, fixturePath()});
    ASSERT_EQ(imported.status, 0) << imported.error.toStdString();
    const QStringList ids = siteIds();
    ASSERT_EQ(ids.size(), 4);
    const QStringList lines = imported.out.split(u'\n', Qt::SkipEmptyParts);
    // Four "added" lines, one per subscription, then the summary line.
    ASSERT_EQ(lines.size(), 5) << imported.out.toStdString();
    // Pairs the first stored id with the fixture's first feed address, so the check relies on
    // siteIds listing subscriptions in the order they were added.
    EXPECT_EQ(lines[0], u"added "_s + ids[0] + u" https://planet.example.org/rss20.xml"_s);
    EXPECT_EQ(lines[4], u"imported 4 subscriptions, 2 new groups, 0 skipped"_s);

    // The same file again: every address is already there, so nothing is added, the summary counts
    // four skipped, and each skip reason goes to standard error.
    const ProgramRun again = run({u"import-opml"_s, fixturePath()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, u"imported 0 subscriptions, 0 new groups, 4 skipped\n"_s);
    EXPECT_TRUE(again.error.startsWith(
        u"skipped https://planet.example.org/rss20.xml: already subscribed\n"_s))
        << again.error.toStdString();

    const QString file = home.filePath(u"out.opml"_s);
    // With a file argument, export writes the file and prints nothing.
    const ProgramRun exported = run({u"export-opml"_s, file});
    ASSERT_EQ(exported.status, 0) << exported.error.toStdString();
    EXPECT_EQ(exported.out, QString());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Without a file argument the document goes to standard output instead.
    const ProgramRun toStdout = run({u"export-opml"_s});
    // The same document either way, but for the moment it was made.
    const auto withoutDate = [](QString document) {
        // [^<]* stops at the next tag, so only the date element and its own text are removed.
        return document.remove(QRegularExpression(u"<dateCreated>[^<]*</dateCreated>"_s));
    };
    EXPECT_EQ(withoutDate(toStdout.out), withoutDate(QString::fromUtf8(written.readAll())));
    // Only outline elements with an xmlUrl attribute are counted as subscriptions; outlines
    // without one are passed over.
    QXmlStreamReader xml(toStdout.out);
    QStringList addresses;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"outline" &&
            xml.attributes().hasAttribute(u"xmlUrl"_s))
            addresses << xml.attributes().value(u"xmlUrl"_s).toString();
    }
    // A reader error would mean the export is not well-formed XML, for instance because of an
    // unescaped ampersand.
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(addresses.size(), 4);
    // This address holds a raw &; it reads back intact only if the export escaped it inside the
    // attribute.
    EXPECT_TRUE(addresses.contains(u"http://daily.example.net/rss?a=1&b=2"_s));
}

TEST_F(CliOpml, BadFilesAndArgumentsGiveStatusTwoAndChangeNothing)
{
    const QString notXml = home.filePath(u"bad.opml"_s);
    QFile file(notXml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Elements opened and never closed, so the file is not well-formed XML.
    file.write("<opml><body><outline xmlUrl=\"http://a.example/\">");
    file.close();
    // Sparse files: no disk is spent on them, and the refusal comes before any reading.
    const auto sizedFile = [this](const QString &name, qint64 size) {
        QFile sized(home.filePath(name));
        EXPECT_TRUE(sized.open(QIODevice::WriteOnly) && sized.resize(size));
        return sized.fileName();
    };
    // 300 << 20 is 300 MiB; 16 << 20 is 16777216, so justOver is 16777217 bytes, one past the 16
    // MB limit.
    const QString huge = sizedFile(u"huge.opml"_s, qint64(300) << 20);
    const QString justOver = sizedFile(u"over.opml"_s, (qint64(16) << 20) + 1);
    // Each case gives the arguments and a text that must appear in standard error; missing.opml is
    // never created, and the export target's folders do not exist.
    const struct
    {
        QStringList arguments;
        const char *error;
    } cases[] = {
        {{u"import-opml"_s, notXml}, "not valid XML"},
        {{u"import-opml"_s, home.filePath(u"missing.opml"_s)}, "cannot read"},
        {{u"import-opml"_s, huge}, "huge.opml: the file is larger than 16 MB; nothing imported"},
        {{u"import-opml"_s, justOver}, "the file is larger than 16 MB"},
        {{u"import-opml"_s}, "needs one OPML file"},
        {{u"export-opml"_s, u"a"_s, u"b"_s}, "at most one file"},
        {{u"export-opml"_s, home.filePath(u"no/such/folder/x.opml"_s)}, "cannot write"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.arguments.join(u' ').toStdString());
        const ProgramRun result = run(testCase.arguments);
        // Every refusal exits with 2, whatever the cause.
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(testCase.error)))
            << result.error.toStdString();
    }
    // None of the refused runs left a subscription in the store.
    EXPECT_TRUE(siteIds().isEmpty());
}

// On a full disk import-opml used to print every "added" line and its summary, exit 0, store
// nothing and leave a folder per subscription.
TEST_F(CliOpml, AnImportTheStoreCannotKeepAddsNothingAndSaysSo)
{
    ASSERT_EQ(run({u"list"_s}).status, 0); // the store is there, as on a disk that filled later
    // One group named Lots holding 1000 feeds, so a successful import reports one new group.
    QByteArray document = "<opml version=\"2.0\"><body><outline text=\"Lots\">";
    for (int n = 0; n < 1000; ++n)
        document += "<outline text=\"Feed " + QByteArray::number(n) +
                    "\" xmlUrl=\"http://feeds.example.org/" + QByteArray::number(n) + "\"/>";
    document += "</outline></body></opml>";
    const QString file = home.filePath(u"many.opml"_s);
    QFile opml(file);
    ASSERT_TRUE(opml.open(QIODevice::WriteOnly));
    opml.write(document);
    opml.close();

    // 256 * 1024 is 262144 bytes per file for the child, too little to save 1000 subscriptions;
    // the run must exit 1 and print no "added" line on standard output.
    const ProgramRun full = run({u"import-opml"_s, file}, 256 * 1024);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, QString());
    // The store's own save error, naming the local machine hive file, opens standard error, and
    // the program's "nothing imported" line closes it.
    EXPECT_TRUE(full.error.startsWith(u"Unable to save to the settings store "_s +
                                      localMachineHiveFile(home.path()) + u": "_s))
        << full.error.toStdString();
    EXPECT_TRUE(full.error.endsWith(u"brindle-cli: nothing imported from "_s + file + u'\n'))
        << full.error.toStdString();
    EXPECT_EQ(siteIds(), QStringList());
    // No per-subscription folder is left under custom either.
    EXPECT_EQ(QDir(home.filePath(u"custom"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());

    // With room again all of it comes in.
    const ProgramRun room = run({u"import-opml"_s, file});
    EXPECT_EQ(room.status, 0) << room.error.toStdString();
    // endsWith, because the 1000 "added" lines come before the summary.
    EXPECT_TRUE(room.out.endsWith(u"imported 1000 subscriptions, 1 new groups, 0 skipped\n"_s));
    EXPECT_EQ(siteIds().size(), 1000);
}

// A disk too full to open the store on used to be called an unreadable store.
TEST_F(CliOpml, AStoreThatCannotBeOpenedForWantOfSpaceIsNotCalledUnreadable)
{
    // Creates the store at full size first, so the limited runs below fail on opening it, not on
    // making it.
    ASSERT_EQ(run({u"list"_s}).status, 0);
    for (const QStringList &arguments :
         {QStringList{u"list"_s}, QStringList{u"import-opml"_s, fixturePath()}}) {
        // 8 * 1024 is 8192 bytes, too little even to open the store; list and import-opml must
        // both give status 2 and the same one-line message.
        const ProgramRun full = run(arguments, 8 * 1024);
        EXPECT_EQ(full.status, 2);
        EXPECT_EQ(full.error, u"brindle-cli: cannot open the settings store "_s +
                                  localMachineHiveFile(home.path()) +
                                  u": no space left to open or write it\n"_s);
    }
    // Once the limit is gone the store opens again, so the failed opens left it usable.
    EXPECT_EQ(run({u"list"_s}).status, 0);
}
