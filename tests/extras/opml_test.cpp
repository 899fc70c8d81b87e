#include "core/crc32.h"
#include "core/group_identifier.h"
#include "extras/opml_export.h"
#include "extras/opml_import.h"
#include "feed/feed_address.h"
#include "feed/feed_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <tuple>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 11), QTime(16, 30, 45));

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(BRINDLE_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

using Row = std::tuple<std::string, std::string, std::string>; // address, title, group name

// Every subscription as address, display title and group name.
std::set<Row> subscriptionRows(FeedWorld &world)
{
    std::set<Row> rows;
    SubscriptionStore &subscriptions = world.subscriptions();
    for (const QString &siteId : subscriptions.siteIds()) {
        const QString group = subscriptions.siteValue(siteId, u"Group"_s).toText();
        rows.emplace(subscriptions.siteValue(siteId, u"RSS URL"_s).toText().toStdString(),
                     subscriptions.Site_Title(siteId).toStdString(),
                     subscriptions.groupValue(group, u"Name"_s).toText().toStdString());
    }
    return rows;
}

struct Imported
{
    OpmlImportReport report;
    std::vector<std::string> skipped; // address or title, then the reason
};

Imported import(FeedWorld &world, const QByteArray &data)
{
    Imported imported;
    imported.report =
        importOpml(world.subscriptions(), data, kNow, [&](const OpmlImportEvent &event) {
            if (!event.added)
                imported.skipped.push_back(
                    (event.address.isEmpty() ? event.title : event.address).toStdString() + " | " +
                    event.reason.toStdString());
        });
    return imported;
}

QByteArray body(const QByteArray &outlines)
{
    return "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>" + outlines +
           "</body></opml>";
}

} // namespace

TEST(GroupIdentifier, MadeFromTheMomentAndMovedOnBySecondsWhileTaken)
{
    const QString first = StringCRC32(u"111226163045"_s);
    EXPECT_EQ(newGroupId(kNow, {}), first);
    const QString next = StringCRC32(u"111226163046"_s);
    EXPECT_EQ(newGroupId(kNow, {first}), next);
    EXPECT_EQ(newGroupId(kNow, {first, next}), StringCRC32(u"111226163047"_s));
}

TEST(OpmlImport, FoldersBecomeGroupsAndFeedsAreCreatedWithoutDownloading)
{
    FeedWorld world;
    const Imported imported = import(world, fixture("opml_nested_folders.opml"));
    ASSERT_EQ(imported.report.error, QString());
    EXPECT_EQ(imported.report.added, 4);
    EXPECT_EQ(imported.report.skipped, 0);
    EXPECT_EQ(imported.report.nestedFolders, 1); // "Deep" inside "Tech"
    ASSERT_EQ(imported.report.newGroupIds.size(), 2);
    // Two groups in the same second: the second takes the next second's identifier.
    EXPECT_EQ(imported.report.newGroupIds,
              (QStringList{StringCRC32(u"111226163045"_s), StringCRC32(u"111226163046"_s)}));

    const std::set<Row> expected = {
        {"https://planet.example.org/rss20.xml", "Planet Code", "Tech"},
        {"http://deep.example.com/feed", "Deep Feed", "Tech"}, // deeper folders flattened
        {"http://daily.example.net/rss?a=1&b=2", "Daily \"Quotes\" <b>", "News & Views"},
        {"http://loose.example.org/atom.xml", "Loose", "Subscriptions"}};
    EXPECT_EQ(subscriptionRows(world), expected);

    SubscriptionStore &subscriptions = world.subscriptions();
    const QString planet = siteIdForAddress(u"https://planet.example.org/rss20.xml"_s);
    EXPECT_EQ(subscriptions.siteIds().first(), planet);
    EXPECT_EQ(subscriptions.siteValue(planet, u"CHANNEL Title"_s).toText(), u"Planet Code"_s);
    EXPECT_EQ(subscriptions.siteValue(planet, u"CHANNEL Link"_s).toText(),
              u"https://planet.example.org/"_s);
    EXPECT_EQ(subscriptions.siteValue(planet, u"USER Title"_s).toText(), QString());
    EXPECT_EQ(subscriptions.siteValue(planet, u"Check Interval Enabled"_s).toNumber(), 2);
    EXPECT_EQ(subscriptions.siteValue(planet, u"External Browser"_s).toNumber(), 2);
    EXPECT_TRUE(subscriptions.siteValue(planet, u"Total Items"_s).isMissing());
    const QString tech = imported.report.newGroupIds.first();
    EXPECT_EQ(subscriptions.groupValue(tech, u"Sort"_s).toNumber(), 0);
    EXPECT_FALSE(subscriptions.groupValue(tech, u"Sort"_s).isMissing());

    // Importing the same file again finds everything subscribed and every group by its name.
    const Imported again = import(world, fixture("opml_nested_folders.opml"));
    EXPECT_EQ(again.report.added, 0);
    EXPECT_EQ(again.report.skipped, 4);
    EXPECT_TRUE(again.report.newGroupIds.isEmpty());
    EXPECT_EQ(subscriptions.groupIds(),
              (QStringList{world.context.defaultGroupId} + imported.report.newGroupIds));
}

TEST(OpmlExport, WritesValidOpmlThatImportsBackToTheSameSubscriptions)
{
    FeedWorld source;
    import(source, fixture("opml_nested_folders.opml"));
    // A title with markup, quotes and a control character that XML cannot carry.
    const QString odd = source.addSubscription(u"ODDX"_s, u"<i>\"A&B\"</i>\x01 end"_s);
    const QByteArray document = exportOpml(source.subscriptions());

    QXmlStreamReader xml(document);
    int outlines = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"outline")
            ++outlines;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(outlines, 3 + 5); // three groups, five feeds
    EXPECT_TRUE(document.contains("version=\"2.0\"")) << document.constData();

    FeedWorld copy;
    const Imported imported = import(copy, document);
    ASSERT_EQ(imported.report.error, QString());
    std::set<Row> expected = subscriptionRows(source);
    expected.erase({"http://example.org/ODDX", "<i>\"A&B\"</i>\x01 end", "Subscriptions"});
    expected.insert({"http://example.org/ODDX", "<i>\"A&B\"</i> end", "Subscriptions"});
    EXPECT_EQ(subscriptionRows(copy), expected);
    Q_UNUSED(odd);
}

TEST(OpmlImport, HostileOrBrokenDocumentsAreRefusedWholeAndWriteNothing)
{
    const struct
    {
        const char *name;
        QByteArray data;
        const char *error;
    } cases[] = {
        {"not xml", "this is no XML <", "not valid XML"},
        {"not opml", "<?xml version=\"1.0\"?><rss><channel/></rss>", "not an OPML document"},
        {"empty", "", "not valid XML"},
        {"entities",
         "<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<opml><body><outline text=\"&x;\" xmlUrl=\"http://a.example/\"/></body></opml>",
         "document type declaration"},
        {"unclosed", body("<outline text=\"a\" xmlUrl=\"http://a.example/\">"), "not valid XML"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FeedWorld world;
        const Imported imported = import(world, testCase.data);
        EXPECT_TRUE(imported.report.error.contains(QString::fromLatin1(testCase.error)))
            << imported.report.error.toStdString();
        EXPECT_EQ(imported.report.added, 0);
        EXPECT_TRUE(world.subscriptions().siteIds().isEmpty());
    }

    // Too many feeds: refused as a whole before anything is written.
    QByteArray many;
    for (int n = 0; n <= kOpmlMaxFeeds; ++n)
        many += "<outline xmlUrl=\"http://f.example/" + QByteArray::number(n) + "\"/>";
    FeedWorld world;
    EXPECT_TRUE(import(world, body(many)).report.error.contains(u"more than"_s));
    EXPECT_TRUE(world.subscriptions().siteIds().isEmpty());
}

TEST(OpmlExport, APasswordInAnAddressIsKeptButNeverShownOrExported)
{
    FeedWorld world;
    const QString address = u"https://ann:s3cret@private.example.org/rss"_s;
    import(world, body("<outline xmlUrl=\"" + address.toUtf8() + "\"/>"));
    const QString siteId = siteIdForAddress(address);
    SubscriptionStore &subscriptions = world.subscriptions();
    EXPECT_EQ(subscriptions.siteValue(siteId, u"RSS URL"_s).toText(), address);
    // Without an outline title the address stands as the title the tree shows.
    EXPECT_EQ(subscriptions.Site_Title(siteId), u"https://ann@private.example.org/rss"_s);
    const QByteArray exported = exportOpml(subscriptions);
    EXPECT_FALSE(exported.contains("s3cret")) << exported.constData();
    EXPECT_TRUE(exported.contains("xmlUrl=\"https://ann@private.example.org/rss\""));
}

TEST(OpmlImport, AFileOverSixteenMegabytesIsRefusedUnread)
{
    QTemporaryDir folder;
    const auto sizedFile = [&folder](const QString &name, qint64 size) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size)); // sparse
        return file.fileName();
    };
    const OpmlFile atLimit = readOpmlFile(sizedFile(u"limit.opml"_s, kOpmlMaxFileBytes));
    EXPECT_TRUE(atLimit.opened && atLimit.reason.isEmpty());
    EXPECT_EQ(atLimit.data.size(), kOpmlMaxFileBytes);
    for (const qint64 size : {kOpmlMaxFileBytes + 1, qint64(300) << 20}) {
        const OpmlFile over = readOpmlFile(sizedFile(u"over.opml"_s, size));
        EXPECT_TRUE(over.opened);
        EXPECT_EQ(over.reason, u"the file is larger than 16 MB"_s);
        EXPECT_TRUE(over.data.isEmpty());
    }
    const OpmlFile missing = readOpmlFile(folder.filePath(u"missing.opml"_s));
    EXPECT_FALSE(missing.opened);
    EXPECT_FALSE(missing.reason.isEmpty());
}

TEST(OpmlImport, OutlinesThatAreNoWebFeedsAreSkippedWithTheirReason)
{
    FeedWorld world;
    QByteArray deep = "<outline type=\"rss\" text=\"Bottom\" xmlUrl=\"http://deep.example/\"/>";
    for (int level = 0; level < 1000; ++level)
        deep = "<outline text=\"L" + QByteArray::number(level) + "\">" + deep + "</outline>";
    const Imported imported =
        import(world, body("<outline text=\"Script\" xmlUrl=\"javascript:alert(1)\"/>"
                           "<outline text=\"Local\" xmlUrl=\"file:///etc/passwd\"/>"
                           "<outline text=\"Nothing\" xmlUrl=\"\"/>"
                           "<outline text=\"Twice\" xmlUrl=\"http://twice.example/rss\"/>"
                           "<outline text=\"Twice again\" xmlUrl=\"HTTP://TWICE.example/rss/\"/>" +
                           deep));
    ASSERT_EQ(imported.report.error, QString());
    EXPECT_EQ(imported.report.added, 2);
    EXPECT_EQ(imported.skipped,
              (std::vector<std::string>{"javascript:alert(1) | not an http or https address",
                                        "file:///etc/passwd | not an http or https address",
                                        "Nothing | the outline names no feed address",
                                        "HTTP://TWICE.example/rss | already subscribed"}));
    // The feed under 1,000 folders lands in the outermost one.
    const std::set<Row> rows = subscriptionRows(world);
    EXPECT_EQ(rows.count({"http://deep.example", "Bottom", "L999"}), 1u);
}

TEST(OpmlImport, OutlineTitlesBecomeDisplayNamesOnlyWhenAskedTo)
{
    const QByteArray data =
        body("<outline text=\"Top\"><outline text=\"Mid\"><outline text=\"Low\">"
             "<outline text=\"My name\" xmlUrl=\"http://a.example.org/feed\"/>"
             "</outline></outline><outline text=\"Side\"/></outline>");
    const QString siteId = siteIdForAddress(u"http://a.example.org/feed"_s);
    for (const OpmlTitles titles : {OpmlTitles::ChannelTitle, OpmlTitles::KeepOutlineTitle}) {
        FeedWorld world;
        const OpmlImportReport report = importOpml(
            world.subscriptions(), data, kNow, [](const OpmlImportEvent &) {}, titles);
        ASSERT_EQ(report.added, 1);
        EXPECT_EQ(report.nestedFolders, 3); // Mid, Low and Side, all inside Top
        const bool kept = titles == OpmlTitles::KeepOutlineTitle;
        EXPECT_EQ(world.subscriptions().siteValue(siteId, u"USER Title"_s).toText(),
                  kept ? u"My name"_s : QString());
        EXPECT_EQ(world.subscriptions().siteValue(siteId, u"CHANNEL Title"_s).toText(),
                  u"My name"_s);
    }
}

// An import the store cannot keep (here: the file locked by another process) used to tell every
// subscription as added and leave a folder for each.
TEST(OpmlImport, AnImportTheStoreCannotKeepTellsNothingAddedAndMakesNoFolder)
{
    FeedWorld world{FeedWorld::OnFiles{}};
    world.controller.buildTree();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(world.home.filePath(u"machine.db"_s).toUtf8().constData(), &other),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    int added = 0;
    const OpmlImportReport report =
        importOpml(world.subscriptions(),
                   body("<outline text=\"New\"><outline text=\"A\" xmlUrl=\"http://a.example/\"/>"
                        "</outline><outline text=\"B\" xmlUrl=\"http://b.example/\"/>"),
                   kNow, [&](const OpmlImportEvent &event) { added += event.added ? 1 : 0; });
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(report.storeFailed);
    EXPECT_EQ(report.added, 0);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(report.newGroupIds.isEmpty());
    EXPECT_TRUE(report.newSiteIds.isEmpty());
    EXPECT_EQ(QDir(world.context.customFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(world.subscriptions().siteIds().isEmpty());
}
