#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "platform/user_name.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

struct ProgramRun
{
    int status = -1;
    QString out;
    QString error;
};

class CliOpml : public ::testing::Test
{
protected:
    ProgramRun run(const QStringList &arguments)
    {
        QProcess program;
        program.start(QStringLiteral(BRINDLE_CLI),
                      QStringList{u"--home"_s, home.path()} + arguments);
        ProgramRun result;
        if (!program.waitForFinished(60000))
            return result;
        result.status = program.exitCode();
        result.out = QString::fromUtf8(program.readAllStandardOutput());
        result.error = QString::fromUtf8(program.readAllStandardError());
        return result;
    }

    QStringList siteIds()
    {
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        return SubscriptionStore(store, context).siteIds();
    }

    QTemporaryDir home;
};

QString fixturePath()
{
    return QStringLiteral(BRINDLE_TEST_DATA "/opml_nested_folders.opml");
}

} // namespace

TEST_F(CliOpml, ImportPrintsEachSubscriptionAndTheExportCarriesThemBack)
{
    const ProgramRun imported = run({u"import-opml"_s, fixturePath()});
    ASSERT_EQ(imported.status, 0) << imported.error.toStdString();
    const QStringList ids = siteIds();
    ASSERT_EQ(ids.size(), 4);
    const QStringList lines = imported.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << imported.out.toStdString();
    EXPECT_EQ(lines[0], u"added "_s + ids[0] + u" https://planet.example.org/rss20.xml"_s);
    EXPECT_EQ(lines[4], u"imported 4 subscriptions, 2 new groups, 0 skipped"_s);

    const ProgramRun again = run({u"import-opml"_s, fixturePath()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, u"imported 0 subscriptions, 0 new groups, 4 skipped\n"_s);
    EXPECT_TRUE(again.error.startsWith(
        u"skipped https://planet.example.org/rss20.xml: already subscribed\n"_s))
        << again.error.toStdString();

    const QString file = home.filePath(u"out.opml"_s);
    const ProgramRun exported = run({u"export-opml"_s, file});
    ASSERT_EQ(exported.status, 0) << exported.error.toStdString();
    EXPECT_EQ(exported.out, QString());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const ProgramRun toStdout = run({u"export-opml"_s});
    // The same document either way, but for the moment it was made.
    const auto withoutDate = [](QString document) {
        return document.remove(QRegularExpression(u"<dateCreated>[^<]*</dateCreated>"_s));
    };
    EXPECT_EQ(withoutDate(toStdout.out), withoutDate(QString::fromUtf8(written.readAll())));
    QXmlStreamReader xml(toStdout.out);
    QStringList addresses;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"outline" &&
            xml.attributes().hasAttribute(u"xmlUrl"_s))
            addresses << xml.attributes().value(u"xmlUrl"_s).toString();
    }
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(addresses.size(), 4);
    EXPECT_TRUE(addresses.contains(u"http://daily.example.net/rss?a=1&b=2"_s));
}

TEST_F(CliOpml, BadFilesAndArgumentsGiveStatusTwoAndChangeNothing)
{
    const QString notXml = home.filePath(u"bad.opml"_s);
    QFile file(notXml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<opml><body><outline xmlUrl=\"http://a.example/\">");
    file.close();
    const struct
    {
        QStringList arguments;
        const char *error;
    } cases[] = {
        {{u"import-opml"_s, notXml}, "not valid XML"},
        {{u"import-opml"_s, home.filePath(u"missing.opml"_s)}, "cannot read"},
        {{u"import-opml"_s}, "needs one OPML file"},
        {{u"export-opml"_s, u"a"_s, u"b"_s}, "at most one file"},
        {{u"export-opml"_s, home.filePath(u"no/such/folder/x.opml"_s)}, "cannot write"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.arguments.join(u' ').toStdString());
        const ProgramRun result = run(testCase.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(testCase.error)))
            << result.error.toStdString();
    }
    EXPECT_TRUE(siteIds().isEmpty());
}
