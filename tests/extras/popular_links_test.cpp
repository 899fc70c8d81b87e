/*
 * Exercises the popular links page against real files: each test writes an INI links list, then
 * drives a PopularLinks built on a FeedWorld's subscriptions and an ActivityLog whose clock never
 * moves. SETUP_Links reads the topics, selectTopic fills the feed list for one topic, selectFeed
 * enables the check step, and checkLink turns the chosen feed into an address, a title and a
 * group. The update tests cover requestListUpdate, CHECK_RSS_List_Version and installPopularLinks,
 * which copies the starter list from the Qt resource. Log output is compared as icon and text
 * pairs with the time stamp removed.
 */
#include "extras/popular_links.h"

#include "core/activity_log.h"
#include "core/crc32.h"
#include "core/text_helpers.h"
#include "feed/feed_test_support.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

using Shown = std::vector<std::pair<std::string, int>>;

// A list as text and number pairs, so that a failure prints readably.
Shown shown(const QVector<LinkEntry> &entries)
{
    Shown result;
    for (const LinkEntry &entry : entries)
        result.emplace_back(entry.text.toStdString(), entry.number);
    return result;
}

// The prefix every log line gets from the fixture's fixed clock under the C locale; logged() cuts
// exactly this many characters, so this text must change whenever the clock lambda does.
const QString kStamp = u"Fri May 01 - 09.30.00 - "_s;

class PopularLinksTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order (world, log, links), so world and log are built
    // before links is made from them; reordering the fields would pass links unconstructed
    // objects.
    PopularLinksTest()
        : log([] { return QDateTime(QDate(2026, 5, 1), QTime(9, 30)); }, QLocale::c()),
          links(world.subscriptions(), log)
    {
        // Creates the brindle folder under the system folder before any test writes into it; the
        // starter-list test removes it again so that it starts without one.
        QDir().mkpath(world.context.systemFolder + u"brindle"_s);
    }

    QString linksFile() const { return popularLinksFile(world.context); }

    void writeLinks(const QStringList &lines)
    {
        // The lines are joined with CRLF and no final line break. A fatal assertion in a void
        // helper only leaves the helper, so a failed write marks the test failed while the caller
        // carries on. A result above zero counts as a successful write.
        ASSERT_GT(WriteTextFile(linksFile(), lines.join(u"\r\n"_s)), 0);
    }

    // The log as icon and text, without the time stamp.
    std::vector<std::pair<std::string, std::string>> logged() const
    {
        std::vector<std::pair<std::string, std::string>> lines;
        for (const LogLine &line : log.lines()) {
            // EXPECT rather than ASSERT, so a line with the wrong stamp is still cut and compared
            // along with the rest.
            EXPECT_TRUE(line.text.startsWith(kStamp)) << line.text.toStdString();
            lines.emplace_back(line.iconKey.toStdString(),
                               line.text.mid(kStamp.size()).toStdString());
        }
        return lines;
    }

    // The topic of that section number as SETUP_Links lists it.
    LinkEntry topic(const PopularLinksPage &page, int number) const
    {
        // Topics are sorted by text, not by section number, so finding one takes a scan. With no
        // match it records a failure and returns an empty entry so that the test can go on.
        for (const LinkEntry &entry : page.topics) {
            if (entry.number == number)
                return entry;
        }
        ADD_FAILURE() << "no topic " << number;
        return {};
    }

    QString addGroup(const QString &groupId, const QString &name)
    {
        // The stored "Group ID List" value is read, then rewritten with the new id and a comma
        // appended, so the order of calls is the list order that checkLink later scans.
        const QString listName = u"Group ID List"_s;
        const QString list =
            world.store.GetValue(world.context.hive, world.context.groupsKey, listName).toText();
        world.store.SetValue(world.context.hive, world.context.groupsKey, listName,
                             QString(list + groupId + u','), TypeString);
        world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(groupId));
        world.subscriptions().setGroupText(groupId, u"Name"_s, name);
        return groupId;
    }

    FeedWorld world;
    ActivityLog log;
    PopularLinks links;
};

// Equal texts compared without case keep their file order, and each topic keeps the number of its
// [groupN] section. The caption puts the date value as written after "List Date  - " (two spaces).
TEST_F(PopularLinksTest, SetupListsTopicsByTextCarryingTheirSectionNumbers)
{
    // Sorted without regard to case: "business" comes before "News", and "ARTS" stays before
    // "Arts" as in the file.
    writeLinks({u"[main]"_s, u"date=1 May 2026"_s, u"version=3"_s, u"groups=5"_s, u"[group1]"_s,
                u"title=technology"_s, u"[group2]"_s, u"title=News"_s, u"[group3]"_s,
                u"title=business"_s, u"[group4]"_s, u"title=ARTS"_s, u"[group5]"_s,
                u"title=Arts"_s});

    // Reading a good list writes nothing to the log; the last check confirms it.
    const PopularLinksPage page = links.SETUP_Links();

    EXPECT_EQ(page.caption, u"Popular RSS Links (List Date  - 1 May 2026)"_s);
    EXPECT_EQ(shown(page.topics),
              (Shown{{"ARTS", 4}, {"Arts", 5}, {"business", 3}, {"News", 2}, {"technology", 1}}));
    // Until a topic is picked, only the topic list is enabled: no feeds, no filter, no check.
    EXPECT_TRUE(page.topicsEnabled);
    EXPECT_TRUE(page.feeds.isEmpty());
    EXPECT_FALSE(page.feedsEnabled);
    EXPECT_FALSE(page.filterEnabled);
    EXPECT_FALSE(page.checkEnabled);
    EXPECT_TRUE(log.lines().isEmpty());
}

// The groups value is read as a leading integer: text, zero and negative values give no topics, "2
// topics" gives 2, and a huge count is capped at maxTopics, with the sections that are missing
// filled by empty topics.
TEST_F(PopularLinksTest, GroupsValueGivesTheNumberOfTopicsRead)
{
    struct Case
    {
        QString groupsLine;
        int topics;
    };
    const Case cases[] = {
        {u"; no groups value"_s, 0},
        {u"groups=abc"_s, 0},
        {u"groups=0"_s, 0},
        {u"groups=-2"_s, 0},
        {u"groups=2 topics"_s, 2},
        {u"groups=3"_s, 3}, // the missing third section gives an empty topic
        {u"groups=2000000000"_s, PopularLinks::maxTopics},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groupsLine.toStdString());
        writeLinks({u"[main]"_s, u"date=d"_s, c.groupsLine, u"[group1]"_s, u"title=B"_s,
                    u"[group2]"_s, u"title=A"_s});
        const PopularLinksPage page = links.SETUP_Links();
        // The topic list is enabled even when it holds no topics.
        EXPECT_TRUE(page.topicsEnabled);
        ASSERT_EQ(page.topics.size(), c.topics);
        if (c.topics == 2) {
            EXPECT_EQ(shown(page.topics), (Shown{{"A", 2}, {"B", 1}}));
        } else if (c.topics == 3) {
            // The empty text from the missing third section sorts ahead of every other title.
            EXPECT_EQ(shown(page.topics), (Shown{{"", 3}, {"A", 2}, {"B", 1}}));
        }
    }
}

// Each link value splits at its first "|" into address and title. The feeds are listed by title
// without regard to case, and each one keeps its key number.
TEST_F(PopularLinksTest, FeedsAreSortedAndCheckReadsTheKeyTheyCarry)
{
    writeLinks({u"[main]"_s, u"groups=2"_s, u"[group1]"_s, u"title=Arts"_s, u"links=1"_s,
                u"1=http://arts.example/rss|Arts Daily"_s, u"[group2]"_s, u"title=Science"_s,
                u"links=7"_s, u"1=http://a.example/1|Zeta Daily"_s,
                u"2=http://a.example/2|alpha Weekly"_s, u"3=http://a.example/3|Mu Monthly"_s,
                u"4=http://a.example/4|omega"_s, u"5=HTTP://A.Example/Bare"_s,
                u"6=http://a.example/6|Beta | Extra"_s, u"7=http://A.example/Seven|Gamma News"_s});
    PopularLinksPage page = links.SETUP_Links();
    const LinkEntry science = topic(page, 2);

    // The world has no subscriptions, so Hide still lists all seven feeds.
    links.selectTopic(page, science, SubscribedFeeds::Hide);

    // A value without "|" is its own title; a title may hold a "|" of its own.
    EXPECT_EQ(shown(page.feeds), (Shown{{"alpha Weekly", 2},
                                        {"Beta | Extra", 6},
                                        {"Gamma News", 7},
                                        {"HTTP://A.Example/Bare", 5},
                                        {"Mu Monthly", 3},
                                        {"omega", 4},
                                        {"Zeta Daily", 1}}));
    EXPECT_TRUE(page.feedsEnabled);
    EXPECT_TRUE(page.filterEnabled);
    EXPECT_FALSE(page.checkEnabled);
    // selectFeed is static and only changes the page's enabled state; here it turns on the check
    // step.
    PopularLinks::selectFeed(page);
    EXPECT_TRUE(page.checkEnabled);

    // Taking the third feed shown reads key 7 of the topic's section.
    std::optional<LinkChoice> choice = links.checkLink(science, page.feeds[2]);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->address, u"http://a.example/seven"_s);
    EXPECT_EQ(choice->userTitle, u"Gamma News"_s);

    // The bare value gives a lower-cased address but keeps its original case as the title.
    choice = links.checkLink(science, page.feeds[3]);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->address, u"http://a.example/bare"_s);
    EXPECT_EQ(choice->userTitle, u"HTTP://A.Example/Bare"_s);

    // "Beta | Extra" is key 6: only the part before the first "|" is the address.
    choice = links.checkLink(science, page.feeds[1]);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->address, u"http://a.example/6"_s);

    // With no feed chosen there is no choice to return.
    EXPECT_FALSE(links.checkLink(science, std::nullopt).has_value());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(PopularLinksTest, FilterHidesFeedsWhoseAddressAsWrittenIsSubscribed)
{
    // Subscribed as the subscription page makes it: "http://" in front, no final "/",
    // the identifier made from the lower-cased address.
    world.addSubscription(StringCRC32(u"http://example.org/feed"_s), u"Feed"_s);
    writeLinks({u"[main]"_s, u"groups=1"_s, u"[group1]"_s, u"title=News"_s, u"links=4"_s,
                u"1=HTTP://Example.ORG/Feed|Upper Case"_s, u"2=http://example.org/feed/|Slash"_s,
                u"3=example.org/feed|Bare"_s, u"4=http://other.example/rss|Other"_s});
    PopularLinksPage page = links.SETUP_Links();
    ASSERT_EQ(page.topics.size(), 1);

    // The same feed with a final "/" or without "http://" stays listed: the address is used as
    // written in the list.
    links.selectTopic(page, page.topics[0], SubscribedFeeds::Hide);
    EXPECT_EQ(shown(page.feeds), (Shown{{"Bare", 3}, {"Other", 4}, {"Slash", 2}}));

    // Show lists every feed; switching back to Hide rebuilds the list, so the subscribed one drops
    // out again.
    links.selectTopic(page, page.topics[0], SubscribedFeeds::Show);
    EXPECT_EQ(shown(page.feeds),
              (Shown{{"Bare", 3}, {"Other", 4}, {"Slash", 2}, {"Upper Case", 1}}));

    links.selectTopic(page, page.topics[0], SubscribedFeeds::Hide);
    EXPECT_EQ(page.feeds.size(), 3);
}

// checkLink scans the groups in "Group ID List" order and takes the first whose name, in lower
// case, contains the topic in lower case; when none does, it falls back to the default group.
TEST_F(PopularLinksTest, CheckSelectsTheFirstGroupWhoseNameContainsTheTopic)
{
    addGroup(world.context.defaultGroupId, u"Subscriptions"_s);
    addGroup(u"A1X"_s, u"Sport & Leisure"_s);
    // "DAILY NEWS" is added before "News Archive", so the topic "News" finds B2X first.
    const QString daily = addGroup(u"B2X"_s, u"DAILY NEWS"_s);
    addGroup(u"C3X"_s, u"News Archive"_s);
    writeLinks({u"[main]"_s, u"groups=1"_s, u"[group1]"_s, u"title=x"_s, u"links=1"_s,
                u"1=http://a.example/rss|A"_s});

    struct Case
    {
        QString topic;
        QString groupId;
    };
    const Case cases[] = {
        {u"News"_s, daily}, // the first in list order, compared in lower case
        {u"news"_s, daily},
        {u"sport"_s, u"A1X"_s},
        {u"Archive"_s, u"C3X"_s},
        {u"Weather"_s, world.context.defaultGroupId},
        {u"Daily News Extra"_s, world.context.defaultGroupId}, // the name must hold the topic
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.topic.toStdString());
        const std::optional<LinkChoice> choice =
            links.checkLink(LinkEntry{c.topic, 1}, LinkEntry{u"A"_s, 1});
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->groupId, c.groupId);
        EXPECT_EQ(choice->address, u"http://a.example/rss"_s);
    }
}

TEST_F(PopularLinksTest, MissingListDisablesThePageAndSaysWhereItWasLookedFor)
{
    // A missing list logs a warning with the full path of the file that was looked for, followed
    // by an info line.
    const std::vector<std::pair<std::string, std::string>> notFound = {
        {"log_warning", "Popular RSS Link list file not found - " + linksFile().toStdString()},
        {"log_info", "Try to update the list, if that fails contact Orrin with details of this "
                     "error"}};

    PopularLinksPage page = links.SETUP_Links();
    EXPECT_EQ(page.caption, u"Popular RSS Links (No Link File Found)"_s);
    EXPECT_TRUE(page.topics.isEmpty());
    EXPECT_FALSE(page.topicsEnabled);
    EXPECT_FALSE(page.feedsEnabled);
    EXPECT_FALSE(page.filterEnabled);
    EXPECT_FALSE(page.checkEnabled);
    EXPECT_EQ(logged(), notFound);

    // The list disappears while the page is in use.
    writeLinks({u"[main]"_s, u"groups=1"_s, u"[group1]"_s, u"title=News"_s, u"links=1"_s,
                u"1=http://a.example/rss|A"_s});
    page = links.SETUP_Links();
    links.selectTopic(page, page.topics[0], SubscribedFeeds::Hide);
    ASSERT_EQ(page.feeds.size(), 1);
    // The log is cleared before the file is removed, so only the lines from the next selectTopic
    // are compared.
    log.clear();
    ASSERT_TRUE(QFile::remove(linksFile()));

    // selectTopic reads the file again, so it finds the list gone, empties and disables both
    // lists, and logs the same two lines.
    links.selectTopic(page, LinkEntry{u"News"_s, 1}, SubscribedFeeds::Hide);
    EXPECT_TRUE(page.topics.isEmpty());
    EXPECT_FALSE(page.topicsEnabled);
    EXPECT_TRUE(page.feeds.isEmpty());
    EXPECT_FALSE(page.feedsEnabled);
    EXPECT_EQ(logged(), notFound);
}

TEST_F(PopularLinksTest, UpdateRequestQueuesThePublishedListIntoTheSystemFolder)
{
    world.context.webSpaceBase = u"http://127.0.0.1:9/space/"_s;
    world.context.webSpaceConfigured = true;

    // The address is the web space base with "rss-links.ini" appended; the download carries the
    // "RSS-LIST" action and goes into the system folder, and its start is logged.
    const LinkListDownload download = links.requestListUpdate();

    EXPECT_EQ(download.address, u"http://127.0.0.1:9/space/rss-links.ini"_s);
    EXPECT_EQ(download.action, u"RSS-LIST"_s);
    EXPECT_EQ(download.localPath, world.context.systemFolder);
    EXPECT_EQ(logged(), (std::vector<std::pair<std::string, std::string>>{
                            {"log_dl_start", "Downloading RSS Links list"}}));

    // Without a web space nothing is asked of the placeholder address; the log says so.
    log.clear();
    // Without a configured web space, an empty address comes back and the log gives
    // webSpaceUnsetText instead of a download start.
    world.context.webSpaceConfigured = false;
    EXPECT_EQ(links.requestListUpdate().address, QString());
    EXPECT_EQ(logged(), (std::vector<std::pair<std::string, std::string>>{
                            {"log_info", webSpaceUnsetText().toStdString()}}));
}

TEST_F(PopularLinksTest, DownloadedListIsInstalledOnlyWithAHigherVersionNumber)
{
    struct Case
    {
        QString localVersion; // "" for no local list
        QString newVersionLine;
        bool installed;
    };
    const Case cases[] = {
        {QString(), u"version=1"_s, true}, // no local list reads 0
        {u"2"_s, u"version=3"_s, true},
        {u"9"_s, u"version=10"_s, true}, // compared as numbers, not as text
        {u"3"_s, u"version=3"_s, false},
        {u"4"_s, u"version=3"_s, false},
        {u"2"_s, u"version=2.4"_s, false}, // read as a whole number
        {QString(), u"; no version"_s, false},
    };
    // The download lands in the system folder itself as rss-links.ini, not at the path given by
    // linksFile().
    const QString downloaded = world.context.systemFolder + u"rss-links.ini"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newVersionLine.toStdString() + " over " + c.localVersion.toStdString());
        // Clears the previous case's list so that the cases with no local version start without a
        // file; the result is ignored because the file may not exist.
        QFile::remove(linksFile());
        QString before;
        if (!c.localVersion.isEmpty()) {
            writeLinks({u"[main]"_s, u"date=old"_s, u"version="_s + c.localVersion});
            before = ReadTextFile(linksFile());
        }
        // Latin-1 bytes with CRLF line ends, so the size in the log equals bytes.size().
        const QByteArray bytes = "[main]\r\ndate=new\r\n" + c.newVersionLine.toLatin1() + "\r\n";
        QFile file(downloaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        log.clear();

        // Whether or not the list is installed, the check logs two lines (download done with its
        // size, then an info line) and removes the download.
        EXPECT_EQ(links.CHECK_RSS_List_Version(downloaded), c.installed);

        const std::string sizeLine =
            "RSS Links List download successful. (" + std::to_string(bytes.size()) + " b)";
        EXPECT_EQ(logged(), (std::vector<std::pair<std::string, std::string>>{
                                {"log_dl_done", sizeLine},
                                {"log_info", c.installed ? "Your RSS Links List has been updated "
                                                           "to the latest version"
                                                         : "Your RSS Links List is already the "
                                                           "latest version"}}));
        if (c.installed) {
            // The installed list reads back as the downloaded text followed by one more CRLF, and
            // the next SETUP_Links shows its date.
            EXPECT_EQ(ReadTextFile(linksFile()), QString::fromLatin1(bytes) + u"\r\n"_s);
            EXPECT_EQ(links.SETUP_Links().caption, u"Popular RSS Links (List Date  - new)"_s);
        } else {
            EXPECT_EQ(ReadTextFile(linksFile()), before);
        }
        EXPECT_FALSE(QFile::exists(downloaded));
    }
}

TEST_F(PopularLinksTest, OversizedDownloadIsNotInstalledAndTheLocalListIsNeverDeleted)
{
    writeLinks({u"[main]"_s, u"date=old"_s, u"version=1"_s});
    const QString before = ReadTextFile(linksFile());
    const QString downloaded = world.context.systemFolder + u"rss-links.ini"_s;
    QByteArray bytes = "[main]\r\nversion=99\r\n";
    // The header plus maxListBytes of ';' comes to more than maxListBytes in all, which the check
    // must refuse as too large.
    bytes.append(QByteArray(PopularLinks::maxListBytes, ';'));
    QFile file(downloaded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    EXPECT_FALSE(links.CHECK_RSS_List_Version(downloaded));
    // For this size the log shows SizeText's form of the byte count rather than the plain "N b" of
    // the small cases.
    EXPECT_EQ(logged(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"log_dl_done", "RSS Links List download successful. (" +
                                      SizeText(qint32(bytes.size())).toStdString() + ")"},
                  {"log_error", "RSS Links List download is too large to be a links list; the "
                                "list was not updated"}}));
    EXPECT_EQ(ReadTextFile(linksFile()), before);
    EXPECT_FALSE(QFile::exists(downloaded));

    // Handed the local list itself, the check keeps it.
    EXPECT_FALSE(links.CHECK_RSS_List_Version(linksFile()));
    EXPECT_EQ(ReadTextFile(linksFile()), before);
}

TEST_F(PopularLinksTest, StarterListIsInstalledWhenMissingAndNeverReplaced)
{
    // Starts with no brindle folder at all, so the install has nothing to find.
    ASSERT_TRUE(QDir(world.context.systemFolder + u"brindle"_s).removeRecursively());

    installPopularLinks(world.context);

    QFile installed(linksFile());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    QFile resource(u":/links/rss-links.ini"_s);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    // The installed list must be a byte-for-byte copy of the resource.
    EXPECT_EQ(installed.readAll(), resource.readAll());
    installed.close();

    // Every topic of the list is usable: each feed has a web address and a title of its own.
    PopularLinksPage page = links.SETUP_Links();
    EXPECT_FALSE(page.caption.contains(u"No Link File"_s));
    EXPECT_GE(page.topics.size(), 4);
    for (const LinkEntry &entry : page.topics) {
        SCOPED_TRACE(entry.text.toStdString());
        EXPECT_FALSE(entry.text.isEmpty());
        links.selectTopic(page, entry, SubscribedFeeds::Show);
        // Each topic of the starter list gives between three and six feeds when all are shown.
        EXPECT_GE(page.feeds.size(), 3);
        EXPECT_LE(page.feeds.size(), 6);
        for (const LinkEntry &feed : page.feeds) {
            const std::optional<LinkChoice> choice = links.checkLink(entry, feed);
            ASSERT_TRUE(choice.has_value());
            SCOPED_TRACE(choice->address.toStdString());
            EXPECT_TRUE(choice->address.startsWith(u"http://"_s) ||
                        choice->address.startsWith(u"https://"_s));
            EXPECT_FALSE(choice->address.contains(u' '));
            EXPECT_FALSE(choice->address.endsWith(u'/'));
            EXPECT_FALSE(feed.text.isEmpty());
            // Addresses come back in lower case, so comparing them with the lowered title shows
            // that the feed has a title of its own rather than an address standing in for one.
            EXPECT_NE(feed.text.toLower(), choice->address);
        }
    }
    EXPECT_TRUE(log.lines().isEmpty());

    // An edited or older list stays; a deleted one comes back.
    writeLinks({u"[main]"_s, u"version=0"_s, u"; my own"_s});
    const QString edited = ReadTextFile(linksFile());
    installPopularLinks(world.context);
    EXPECT_EQ(ReadTextFile(linksFile()), edited);
    ASSERT_TRUE(QFile::remove(linksFile()));
    installPopularLinks(world.context);
    EXPECT_EQ(platform::readIniValue(u"main"_s, u"version"_s, linksFile()), u"1"_s);
}

} // namespace
