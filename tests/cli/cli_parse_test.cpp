/*
 * Tests the parse command, mostly by calling cli::runParse in this process and reading its
 * CommandResult of status, output bytes and error text. A successful parse writes one line of
 * JSON: a "channel" object with 24 fixed keys, or null, and an "items" array of 13-key objects,
 * every value a string. By default the feed is read through the intake, which can turn other
 * formats and dates into that shape; --literal shows the file as it is. Bad arguments give status
 * 2 and a one-line error, and a last test checks that the real program's streams and exit code
 * agree.
 */
#include "cli/cli_commands.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle::cli;
using namespace Qt::Literals::StringLiterals;

namespace {

QString dataFile(const char *name)
{
    // BRINDLE_TEST_DATA is a folder path given at build time; the name is appended as UTF-8.
    return QStringLiteral(BRINDLE_TEST_DATA "/") + QString::fromUtf8(name);
}

QJsonObject parsedOutput(const CommandResult &result)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &error);
    // A non-fatal check, so a bad output still returns, as an empty object, and the checks that
    // follow report what is missing.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // ASSERT in a helper returns only from the helper; the calling test goes on and fails later on
    // the file's contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

} // namespace

TEST(CliParse, PrintsTheChannelAndEveryItem)
{
    // runParse takes only the arguments after the command word; the real program gets "parse"
    // before them.
    const CommandResult result = runParse({dataFile("rss2_channel_and_items.xml")});
    ASSERT_EQ(result.status, 0) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    // One line: line breaks inside values are escaped.
    EXPECT_EQ(result.out.count('\n'), 1);
    EXPECT_TRUE(result.out.endsWith('\n'));

    const QJsonObject root = parsedOutput(result);
    const QJsonObject channel = root.value(u"channel").toObject();
    // All 24 channel keys are present even when the feed leaves most of them out.
    EXPECT_EQ(channel.size(), 24);
    EXPECT_EQ(channel.value(u"Title").toString(), u"Example News"_s);
    EXPECT_EQ(channel.value(u"Description").toString(), u"News & notes from the example desk"_s);
    // The textInput element's children are kept as raw markup text, not split into separate keys.
    EXPECT_EQ(channel.value(u"TextInput").toString(), u"<title>Search</title><name>q</name>"_s);
    EXPECT_EQ(channel.value(u"ImageTitle").toString(), u"Logo of Example News"_s);
    EXPECT_EQ(channel.value(u"ImageDescription").toString(), u"The logo"_s);

    const QJsonArray items = root.value(u"items").toArray();
    ASSERT_EQ(items.size(), 3);
    const QJsonObject first = items[0].toObject();
    EXPECT_EQ(first.size(), 13);
    // Entities in the file come out as plain characters.
    EXPECT_EQ(first.value(u"Description").toString(), u"<p>Caf\u00e9 \"opening\"</p>"_s);
    EXPECT_EQ(first.value(u"GUID").toString(), u"story-1"_s);
    EXPECT_EQ(first.value(u"Releasedate").toString(), u"2024-01-01"_s);
    const QJsonObject second = items[1].toObject();
    EXPECT_EQ(second.value(u"Title").toString(), u"Tom & Jerry"_s);
    EXPECT_EQ(second.value(u"Description").toString(), u"<b>bold</b> and\ttab"_s);
    // A missing guid is an empty string, not a null or an absent key.
    EXPECT_EQ(second.value(u"GUID").toString(), QString());
    // Surrounding line breaks in a title are kept, not trimmed.
    EXPECT_EQ(items[2].toObject().value(u"Title").toString(), u"\nThird story\n"_s);
}

TEST(CliParse, KeysInFixedOrderAndExactLayout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"two_items.xml"_s);
    // A channel with a title and ttl, and two items with different fields, so most values in the
    // expected output are empty.
    writeFile(path, "<rss><channel><title>C</title><ttl>5</ttl><item><title>I</title>"
                    "<guid>g</guid></item><item><author>a</author></item></channel></rss>");

    // The order the output must follow for channel keys; itemKeys does the same for items.
    const char *const channelKeys[] = {"Title",      "Link",        "Description",
                                       "Language",   "Copyright",   "ManagingEditor",
                                       "WebMaster",  "PubDate",     "LastBuildDate",
                                       "Category",   "Generator",   "Docs",
                                       "Cloud",      "TTL",         "Rating",
                                       "TextInput",  "SkipHours",   "SkipDays",
                                       "ImageURL",   "ImageTitle",  "ImageLink",
                                       "ImageWidth", "ImageHeight", "ImageDescription"};
    const char *const itemKeys[] = {"Title",    "Link",      "Description", "Author",  "Category",
                                    "Comments", "Enclosure", "GUID",        "PubDate", "Source",
                                    "Thumb",    "Homepage",  "Releasedate"};
    // Builds the exact text runParse must print: each key, in order, as "key": "value", joined
    // with a comma and a space, with "" for any key not in values. For example an item with only
    // Author a gives {"Title": "", "Link": "", "Description": "", "Author": "a", ...}.
    const auto object = [](const auto &keys,
                           const QMap<QByteArray, QByteArray> &values) -> QByteArray {
        QByteArrayList members;
        for (const char *key : keys)
            members.append('"' + QByteArray(key) + "\": \"" + values.value(key) + '"');
        return '{' + members.join(", ") + '}';
    };
    const QByteArray expected =
        "{\"channel\": " + object(channelKeys, {{"Title", "C"}, {"TTL", "5"}}) + ", \"items\": [" +
        object(itemKeys, {{"Title", "I"}, {"GUID", "g"}}) + ", " +
        object(itemKeys, {{"Author", "a"}}) + "]}\n";

    const CommandResult result = runParse({path});
    ASSERT_EQ(result.status, 0) << result.error.toStdString();
    EXPECT_EQ(result.out, expected);
}

TEST(CliParse, TextWithoutItemsHasNoChannel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *label;
        const char *content; // written to path first unless null
        QString path;
    } cases[] = {
        {"empty file", "", dir.filePath(u"empty.xml"_s)},
        {"start tags only", "<channel><title>T</title><item><item>", dir.filePath(u"open.xml"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.content)
            writeFile(c.path, c.content);
        const CommandResult result = runParse({c.path});
        EXPECT_EQ(result.status, 0);
        // Neither case yields a channel, and the unclosed items are not reported.
        EXPECT_EQ(result.out, QByteArray("{\"channel\": null, \"items\": []}\n"));
    }
}

TEST(CliParse, ShowsTheFeedAfterTheIntakeAndLiterallyTheFileAsItIs)
{
    const QString atom = dataFile("atom_no_items.xml");
    // Read as it is, the Atom file offers no channel and no items.
    const CommandResult literal = runParse({u"--literal"_s, atom});
    ASSERT_EQ(literal.status, 0) << literal.error.toStdString();
    EXPECT_EQ(literal.out, QByteArray("{\"channel\": null, \"items\": []}\n"));

    // Through the intake the same file yields a channel link and its one entry, with the entry's
    // id as GUID.
    const CommandResult read = runParse({atom});
    ASSERT_EQ(read.status, 0) << read.error.toStdString();
    const QJsonObject root = parsedOutput(read);
    EXPECT_EQ(root.value(u"channel").toObject().value(u"Link").toString(),
              u"http://atom.example.org/"_s);
    const QJsonArray items = root.value(u"items").toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value(u"Title").toString(), u"Entry one"_s);
    EXPECT_EQ(items[0].toObject().value(u"GUID").toString(), u"urn:example:1"_s);

    // An RSS item with only a dc:date: a date after the intake, none in the file as it is.
    const QString rss = dataFile("rss2_channel_and_items.xml");
    const auto thirdDate = [](const CommandResult &result) {
        // PubDate of the third item, the one with only a dc:date.
        return parsedOutput(result).value(u"items").toArray()[2].toObject().value(u"PubDate");
    };
    EXPECT_EQ(thirdDate(runParse({u"--literal"_s, rss})).toString(), QString());
    EXPECT_EQ(thirdDate(runParse({rss})).toString(), u"Mon, 01 Jan 2024 00:00:00 GMT"_s);
    // Apart from that, the two read the same.
    EXPECT_EQ(runParse({u"--literal"_s, dataFile("rdf_items.xml")}).out,
              runParse({dataFile("rdf_items.xml")}).out);
}

TEST(CliParse, KeepsGreekAndJapaneseText)
{
    // A feed whose text is Greek and Japanese, read back through JSON to check each character
    // survived.
    const CommandResult result = runParse({dataFile("utf8_greek_japanese.xml")});
    ASSERT_EQ(result.status, 0) << result.error.toStdString();
    const QJsonObject root = parsedOutput(result);
    const QJsonObject channel = root.value(u"channel").toObject();
    EXPECT_EQ(channel.value(u"Title").toString(), u"Ελληνικά νέα"_s);
    EXPECT_EQ(channel.value(u"Description").toString(), u"日本語のニュース"_s);
    const QJsonArray items = root.value(u"items").toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value(u"Title").toString(), u"Καλημέρα κόσμε"_s);
    // The & and the curly quotes also come through as they are.
    EXPECT_EQ(items[0].toObject().value(u"Description").toString(),
              u"こんにちは、世界 & “quotes”"_s);
    // Written as UTF-8, not as escapes.
    EXPECT_TRUE(result.out.contains(u"Καλημέρα κόσμε"_s.toUtf8()));
}

TEST(CliParse, RefusesBadArguments)
{
    const QString feed = dataFile("rss2_channel_and_items.xml");
    const struct
    {
        const char *label;
        QStringList arguments;
    } cases[] = {
        {"no file", {}},
        {"no file after --literal", {u"--literal"_s}},
        {"extra argument", {feed, u"more"_s}},
        {"missing file", {dataFile("no_such_feed.xml")}},
        {"missing file with a line break in its name", {dataFile("no_such\nfeed.xml")}},
        {"folder", {QStringLiteral(BRINDLE_TEST_DATA)}},
        {"device", {u"/dev/null"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const CommandResult result = runParse(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_FALSE(result.error.isEmpty());
        // The in-process error holds no line break; the real program's standard error, in the next
        // test, ends with exactly one.
        EXPECT_FALSE(result.error.contains(u'\n'));
    }
}

TEST(CliParse, RealProgramExitStatusAndStreams)
{
    QProcess missing;
    // The real program needs the command word parse first; both runs wait at most 30 seconds.
    missing.start(QStringLiteral(BRINDLE_CLI), {u"parse"_s, dataFile("no_such_feed.xml")});
    ASSERT_TRUE(missing.waitForFinished(30000));
    // NormalExit: the program returns 2 itself rather than being ended by a crash.
    EXPECT_EQ(missing.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(missing.exitCode(), 2);
    EXPECT_TRUE(missing.readAllStandardOutput().isEmpty());
    const QByteArray error = missing.readAllStandardError();
    EXPECT_TRUE(error.startsWith("brindle-cli: ")) << error.toStdString();
    // One line, with the program's name as its prefix.
    EXPECT_EQ(error.count('\n'), 1);
    EXPECT_TRUE(error.endsWith('\n'));

    const QString feed = dataFile("utf8_greek_japanese.xml");
    QProcess good;
    good.start(QStringLiteral(BRINDLE_CLI), {u"parse"_s, feed});
    ASSERT_TRUE(good.waitForFinished(30000));
    EXPECT_EQ(good.exitCode(), 0);
    EXPECT_TRUE(good.readAllStandardError().isEmpty());
    // The program's standard output is byte for byte what runParse returns in this process.
    EXPECT_EQ(good.readAllStandardOutput(), runParse({feed}).out);
}
