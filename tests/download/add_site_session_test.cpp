/*
 * Drives an AddSiteSession, the check-then-add flow for a new subscription, against a local
 * HttpTestServer and a FeedWorld that holds the store, the subscriptions, the tree and the
 * desktop. check queues the site's favicon and then the feed into the subscription's folder. Once
 * busy clears, the session's state tells which buttons are on and what channel text was read, and
 * addSite writes the subscription and its items. RecordingMessages catches what would be shown to
 * the user, and ActivityLog catches the log lines. Tests cover address normalisation, refusals,
 * failed downloads, redirects, folder cleanup, progress, the links list, Atom feeds and feeds
 * named by a page.
 */
#include "core/activity_log.h"
#include "core/crc32.h"
#include "core/text_helpers.h"
#include "download/add_site_session.h"
#include "feed/feed_test_support.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;
using brindle::test::HttpTestServer;

namespace {

// One call to showMessage, with its icon, title and text kept as given.
struct ShownMessage
{
    AddSiteMessages::Icon icon;
    QString title;
    QString text;
};

// Stands in for the message boxes. It records every message in order and shows nothing.
class RecordingMessages : public AddSiteMessages
{
public:
    void showMessage(Icon icon, const QString &title, const QString &text) override
    {
        shown.push_back({icon, title, text});
    }
    // Returns the first message whose title matches exactly, or nullptr when there is none. The
    // pointer goes stale once shown grows or is cleared.
    const ShownMessage *titled(const QString &title) const
    {
        for (const ShownMessage &message : shown) {
            if (message.title == title)
                return &message;
        }
        return nullptr;
    }
    std::vector<ShownMessage> shown;
};

// "Caf\u00e9 & Co" in UTF-8 with an entity, and two items.
const QByteArray kFeed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss><channel>"
                         "<title>Caf\xc3\xa9 &amp; Co</title><link>http://example.org/</link>"
                         "<description>News every day</description>\n"
                         "<item><title>One</title><guid>1</guid></item>\n"
                         "<item><title>Two</title><guid>2</guid></item>\n"
                         "</channel></rss>";

// The smallest well-formed icon: header, one directory entry, four bytes of image.
const QByteArray kIcon = QByteArray("\0\0\1\0\1\0", 6) +
                         QByteArray("\x10\x10\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0", 16) + "abcd";

// Id of the second group that SetUp adds beside the default group.
const QString kTechGroup = u"TECHX"_s;

class AddSiteSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must be listening before any test asks it for a url.
        ASSERT_TRUE(server.listen());
        // A second group besides the default one, so that the choice of group shows.
        world.store.SetValue(world.context.hive, world.context.groupsKey, u"Group ID List"_s,
                             QString(world.context.defaultGroupId + u',' + kTechGroup + u','),
                             TypeString);
        // Both groups get a key, so the group names written next are kept and the tree can find
        // the groups.
        for (const QString &groupId : {world.context.defaultGroupId, kTechGroup})
            world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(groupId));
        world.subscriptions().setGroupText(kTechGroup, u"Name"_s, u"Tech"_s);
        world.subscriptions().setGroupText(world.context.defaultGroupId, u"Name"_s,
                                           u"Subscriptions"_s);
        // The tree is built after the groups exist, so it holds the group nodes that the tests
        // look up later.
        world.controller.buildTree();
        // The session is made last and declared last, so it is destroyed before the log, messages
        // and server it was handed. Its destructor removes folders the tests check for (see the
        // session.reset test).
        session = std::make_unique<AddSiteSession>(world.controller, log, &messages, 0);
    }

    // Types the address, presses Check and lets the queue run dry.
    void check(const QString &address)
    {
        session->setAddress(address);
        session->check();
        // Waits up to 20 seconds while the event loop runs the queue; busy clears once the check
        // has finished.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !session->state().busy; }, 20000));
    }

    QString siteText(const QString &siteId, const QString &name)
    {
        return world.subscriptions().siteValue(siteId, name).toText();
    }
    // The subscription's folder name is its site id, placed directly after the custom folder path.
    QString folderOf(const QString &siteId) const { return world.context.customFolder + siteId; }

    FeedWorld world;
    ActivityLog log;
    RecordingMessages messages;
    HttpTestServer server;
    std::unique_ptr<AddSiteSession> session;
};

} // namespace

TEST_F(AddSiteSessionTest, AGoodFeedIsReadThenAddedWithItsItemsNewAndNoAlert)
{
    server.route(u"/favicon.ico"_s, HttpTestServer::ok(kIcon, "image/x-icon"));
    server.route(u"/feeds/daily.xml"_s, HttpTestServer::ok(kFeed));
    // The site id is the CRC32 of the lowercased address. The session names the folder and the
    // subscription by the same id.
    const QString address = server.url(u"/feeds/daily.xml"_s);
    const QString siteId = StringCRC32(address.toLower());
    EXPECT_EQ(session->state().groupId, world.context.defaultGroupId);
    // Where an update would raise the new-items alert.
    world.desktop.minimised = true;

    session->setAddress(address);
    session->setUserTitle(u"My Daily"_s);
    session->check();
    // Busy, with the favicon queued before the feed, both into the subscription's folder.
    EXPECT_TRUE(session->state().busy);
    // While the check runs, both Check and Cancel are off.
    EXPECT_FALSE(session->state().checkEnabled);
    EXPECT_FALSE(session->state().cancelEnabled);
    // Right after check, before the event loop runs, both downloads are still in the queue.
    ASSERT_EQ(session->queue().size(), 2);
    EXPECT_EQ(session->queue()[0].downloadUrl, SiteRoot(address) + u"favicon.ico"_s);
    EXPECT_EQ(session->queue()[0].action, u"ICO"_s);
    EXPECT_EQ(session->queue()[1].downloadUrl, address);
    EXPECT_EQ(session->queue()[1].action, u"RSS"_s);
    EXPECT_EQ(session->queue()[1].localPath, folderOf(siteId));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session->state().busy; }, 20000));

    const AddSiteState &state = session->state();
    // The title comes from UTF-8 bytes and an &amp; entity, and both are decoded.
    EXPECT_EQ(state.channelTitle, u"Caf\u00e9 & Co"_s);
    EXPECT_EQ(state.channelLink, u"http://example.org/"_s);
    EXPECT_EQ(state.channelDescription, u"News every day"_s);
    EXPECT_EQ(state.iconFile, folderOf(siteId) + u"/favicon.ico"_s);
    // Once the check is done, every control is back on. The queue timer stops when the queue is
    // empty.
    EXPECT_TRUE(state.addSiteEnabled && state.browseEnabled && state.resetEnabled &&
                state.groupEnabled && state.checkEnabled && state.cancelEnabled);
    EXPECT_FALSE(session->isQueueTimerOn());
    // The feed is kept as news.xml only.
    EXPECT_TRUE(QFile::exists(folderOf(siteId) + u"/news.xml"_s));
    // The download's own file name, daily.xml, is not left in the folder.
    EXPECT_FALSE(QFile::exists(folderOf(siteId) + u"/daily.xml"_s));
    EXPECT_TRUE(messages.shown.empty());

    // A group chosen after the check still decides where the site is added.
    session->setGroupId(kTechGroup);
    EXPECT_EQ(session->addSite(), siteId);
    EXPECT_EQ(world.subscriptions().siteIds(), QStringList{siteId});
    EXPECT_EQ(siteText(siteId, u"RSS URL"_s), address);
    EXPECT_EQ(siteText(siteId, u"Icon"_s), folderOf(siteId) + u"/favicon.ico"_s);
    EXPECT_EQ(siteText(siteId, u"Group"_s), kTechGroup);
    EXPECT_EQ(siteText(siteId, u"USER Title"_s), u"My Daily"_s);
    EXPECT_EQ(siteText(siteId, u"CHANNEL Title"_s), u"Caf\u00e9 & Co"_s);
    EXPECT_EQ(world.subscriptions().siteValue(siteId, u"Check Interval Enabled"_s).toNumber(), 2);
    // Every item the check read is stored and marked both new and unread.
    ASSERT_EQ(world.subscriptions().siteValue(siteId, u"Total Items"_s).toNumber(), 2);
    for (int n = 1; n <= 2; ++n) {
        const QString tag = world.itemValue(siteId, n, u"Tag"_s);
        EXPECT_TRUE(tag.contains(u"<NEW>"_s) && tag.contains(u"<UNREAD>"_s)) << tag.toStdString();
    }
    // Adding raises no new-items alert, even with the desktop minimised.
    EXPECT_TRUE(world.desktop.alerts.empty());

    // The new node sits under the chosen group, and it and its group are expanded; the default
    // group stays collapsed.
    const NewsNode *node = world.tree.subscription(siteId);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), world.tree.group(kTechGroup));
    EXPECT_EQ(node->childCount(), 2);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_TRUE(node->parent()->isExpanded());
    EXPECT_FALSE(world.tree.group(world.context.defaultGroupId)->isExpanded());

    // The feed is used up: a second "Add Site" adds nothing.
    EXPECT_FALSE(session->state().addSiteEnabled);
    // The feed read by the check can be added only once; a second add returns an empty id and
    // writes nothing.
    EXPECT_EQ(session->addSite(), QString());
    EXPECT_EQ(world.subscriptions().Site_Count(), 1);
}

TEST_F(AddSiteSessionTest, TheAddressIsNormalisedBeforeTheCheck)
{
    const struct
    {
        QString typed;
        QString checked;
    } cases[] = {
        {u"example.org/news/"_s, u"http://example.org/news"_s},
        {u"HTTP://Example.ORG/News.xml"_s, u"HTTP://Example.ORG/News.xml"_s},
        {u"https://example.org/feed/"_s, u"https://example.org/feed"_s},
        {u"HTTPS://Example.org/Feed"_s, u"HTTPS://Example.org/Feed"_s},
        {u"http://example.org/a//"_s, u"http://example.org/a/"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        session->setAddress(c.typed);
        session->check(); // queued only: the event loop never runs here
        // The id comes from the lowercased form of the checked address, not of the typed one.
        const QString siteId = StringCRC32(c.checked.toLower());
        EXPECT_EQ(session->state().address, c.checked);
        EXPECT_EQ(session->checkedSiteId(), siteId);
        // check creates the subscription's folder at once, before anything is downloaded.
        EXPECT_TRUE(QDir(folderOf(siteId)).exists());
        ASSERT_EQ(session->queue().size(), 2);
        EXPECT_EQ(session->queue()[0].downloadUrl, SiteRoot(c.checked) + u"favicon.ico"_s);
        EXPECT_EQ(session->queue()[1].downloadUrl, c.checked);
        // Stopping empties the queue, so the next row starts with just its own two entries.
        session->stopDownload();
    }
}

TEST_F(AddSiteSessionTest, AnAddressAlreadySubscribedIsRefusedWithItsDisplayTitle)
{
    const QString address = server.url(u"/daily.xml"_s);
    // A site is already subscribed under the id of this address.
    const QString siteId = world.addSubscription(StringCRC32(address.toLower()), u"Daily"_s);
    world.subscriptions().setSiteText(siteId, u"USER Title"_s, u"My Daily"_s);

    // The trailing slash is removed before the lookup, so this still matches the subscribed
    // address.
    session->setAddress(address + u"/"_s);
    session->check();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, AddSiteMessages::Icon::Warning);
    EXPECT_EQ(messages.shown[0].title, u"Subscription exists..."_s);
    // The text names the site by its display title, which is the user's title here, and uses CRLF
    // line breaks.
    EXPECT_EQ(messages.shown[0].text,
              u"My Daily\r\n\r\nYou are already subscribed to this news list."_s);
    // A refused address queues nothing and leaves the session idle.
    EXPECT_FALSE(session->state().busy);
    EXPECT_TRUE(session->queue().isEmpty());
    EXPECT_FALSE(session->isQueueTimerOn());
    EXPECT_EQ(session->addSite(), QString());
    EXPECT_EQ(world.subscriptions().Site_Count(), 1);
}

TEST_F(AddSiteSessionTest, ARefusedAddressTakesAwayTheFeedAnEarlierCheckRead)
{
    server.route(u"/fresh.xml"_s, HttpTestServer::ok(kFeed));
    const QString subscribed = server.url(u"/daily.xml"_s);
    world.addSubscription(StringCRC32(subscribed.toLower()), u"Daily"_s);

    // The first check reads a good feed and turns Add Site on.
    check(server.url(u"/fresh.xml"_s));
    ASSERT_TRUE(session->state().addSiteEnabled);
    session->setAddress(subscribed);
    session->check();
    ASSERT_NE(messages.titled(u"Subscription exists..."_s), nullptr);
    const AddSiteState &state = session->state();
    // Checking the subscribed address afterwards clears what the earlier check read. Add, Browse,
    // Reset and the group choice go off, while Check and Cancel stay on.
    EXPECT_TRUE(state.channelTitle.isEmpty());
    EXPECT_TRUE(state.channelLink.isEmpty());
    EXPECT_TRUE(state.channelDescription.isEmpty());
    EXPECT_TRUE(state.iconFile.isEmpty());
    EXPECT_FALSE(state.addSiteEnabled || state.browseEnabled || state.resetEnabled ||
                 state.groupEnabled);
    EXPECT_TRUE(state.checkEnabled && state.cancelEnabled);
    EXPECT_EQ(session->addSite(), QString());
    EXPECT_EQ(world.subscriptions().Site_Count(), 1);
}

// On a full disk the feed was downloaded but its file could not be written, and the feed was
// still offered: added, it had none of its items. It is a failed save now.
TEST_F(AddSiteSessionTest, AFeedWhoseFileCannotBeWrittenIsNotOffered)
{
    server.route(u"/daily.xml"_s, HttpTestServer::ok(kFeed));
    const QString address = server.url(u"/daily.xml"_s);
    // Something in the way of the feed file stands for the disk that refuses it.
    ASSERT_TRUE(QDir().mkpath(world.subscriptions().newsFile(StringCRC32(address.toLower()))));
    // A directory stands at the news file's path, so saving the feed fails even though the
    // download succeeded.
    session->setAddress(address);
    session->check();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session->state().busy; }, 20000));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.endsWith(u"The server returned error: File Save Error"_s))
        << messages.shown[0].text.toStdString();
    EXPECT_FALSE(session->state().addSiteEnabled);
    EXPECT_EQ(session->addSite(), QString());
}

TEST_F(AddSiteSessionTest, AFileWithoutItemsIsSavedAsErrorFileAndNotOffered)
{
    // A page with no items in it, served as HTML.
    const QByteArray page = "<html><head><title>Not a feed</title></head></html>";
    server.route(u"/page.xml"_s, HttpTestServer::ok(page, "text/html"));
    const QString address = server.url(u"/page.xml"_s);
    session->setAddress(address);
    session->check();
    // A download queued behind the feed is dropped with the queue.
    session->queueLinksListDownload(server.url(u"/rss-links.ini"_s), world.context.systemFolder);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session->state().busy; }, 20000));

    // The rejected file is saved as error.txt in the program folder.
    const QString errorFile = world.context.programFolder + u"/error.txt"_s;
    // The saved file starts with comment lines for the version, a contact, the site address and
    // the reason. The page follows as it was served, with CRLF line ends.
    EXPECT_EQ(ReadTextFile(errorFile), u"<!-- Brindle "_s + world.context.versionText +
                                           u" - Error Detected -->\r\n<!-- Email this file to: "
                                           u"support@brindle.example.net -->\r\n<!-- Site URL: "_s +
                                           address + u" -->\r\n<!-- Reason: not a feed -->\r\n"_s +
                                           QString::fromLatin1(page) + u"\r\n"_s);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, AddSiteMessages::Icon::Error);
    EXPECT_EQ(messages.shown[0].title, u"Problem downloading..."_s);
    EXPECT_EQ(messages.shown[0].text,
              u"The file retrived does not appear to be in a valid RSS format.\r\n\r\nPlease "
              u"check you have entered the address correctly.\r\nThe file has been saved as "_s +
                  errorFile +
                  u".\r\n\r\nPlease check the format and if appears to be correct email the "
                  u"file to\r\nsupport@brindle.example.net so a possible error in Brindle may "
                  u"be rectified."_s);
    // The links list queued behind the failed feed was never requested.
    EXPECT_EQ(server.hits(u"/rss-links.ini"_s), 0);
    EXPECT_TRUE(session->queue().isEmpty());
    // After a rejected file nothing from it is offered; only Check stays on.
    EXPECT_TRUE(session->state().channelTitle.isEmpty());
    EXPECT_FALSE(session->state().addSiteEnabled);
    EXPECT_TRUE(session->state().checkEnabled);
    EXPECT_EQ(session->addSite(), QString());
    EXPECT_EQ(world.subscriptions().Site_Count(), 0);
}

TEST_F(AddSiteSessionTest, ARedirectIsFollowedAndTheTypedAddressKept)
{
    // The typed address redirects to a path whose file name differs.
    server.route(u"/old.xml"_s, HttpTestServer::redirect("/new/daily.xml"));
    server.route(u"/new/daily.xml"_s, HttpTestServer::ok(kFeed));
    const QString address = server.url(u"/old.xml"_s);
    check(address);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(session->state().addSiteEnabled);
    const QString siteId = session->addSite();
    // Both the id and the stored address come from the typed address, not from where it
    // redirected.
    EXPECT_EQ(siteId, StringCRC32(address.toLower()));
    EXPECT_EQ(siteText(siteId, u"RSS URL"_s), address);
    EXPECT_EQ(world.subscriptions().siteValue(siteId, u"Total Items"_s).toNumber(), 2);
    // The file saved under the redirect target's name is not left in the folder.
    EXPECT_FALSE(QFile::exists(folderOf(siteId) + u"/daily.xml"_s));
}

TEST_F(AddSiteSessionTest, RedirectsNeverTakeTheFilesTheFolderHoldsAlready)
{
    // Adding again a feed whose folder kept its custom content: the feed and the favicon are
    // redirected to names of that content.
    const QString address = server.url(u"/again.xml"_s);
    // The folder exists before the check and holds two files that the redirects will aim at.
    const QString siteId = StringCRC32(address.toLower());
    const QString folder = folderOf(siteId);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QList<std::pair<QString, QByteArray>> kept = {
        {u"custom.ini"_s, "[Colours]\r\nbg=FF0000\r\n"}, {u"logo.gif"_s, "GIF89a logo"}};
    for (const auto &[name, bytes] : kept)
        ASSERT_TRUE(WriteFileBytes(folder + u'/' + name, bytes));
    // The feed and the favicon redirect to the names of those two kept files.
    server.route(u"/again.xml"_s, HttpTestServer::redirect("/cc/custom.ini"));
    server.route(u"/cc/custom.ini"_s, HttpTestServer::ok(kFeed));
    server.route(u"/favicon.ico"_s, HttpTestServer::redirect("/cc/logo.gif"));
    server.route(u"/cc/logo.gif"_s, HttpTestServer::ok(kIcon, "image/x-icon"));

    check(address);
    EXPECT_TRUE(session->state().addSiteEnabled);
    EXPECT_EQ(session->addSite(), siteId);
    // The kept files are byte for byte unchanged after the check and the add.
    for (const auto &[name, bytes] : kept) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), bytes) << name.toStdString();
    }
    EXPECT_EQ(world.subscriptions().siteValue(siteId, u"Total Items"_s).toNumber(), 2);
    // The feed went into news.xml and its download under a fresh name is gone; the favicon
    // stays under the fresh name it was saved as.
    EXPECT_TRUE(QFile::exists(folder + u"/news.xml"_s));
    // The feed, saved under a fresh name next to custom.ini, went into news.xml, and the download
    // under the fresh name was removed.
    EXPECT_FALSE(QFile::exists(folder + u"/custom.ini.1"_s));
    // The favicon could not take logo.gif, so it was saved as logo.gif.1, and that path is stored
    // as the icon.
    EXPECT_EQ(siteText(siteId, u"Icon"_s), folder + u"/logo.gif.1"_s);
}

TEST_F(AddSiteSessionTest, NothingAddedLeavesNoFolderTheCheckMade)
{
    // A feed that is missing, a page that is no feed, a good feed, and a favicon for all three.
    server.route(u"/gone.xml"_s, HttpTestServer::status(404));
    server.route(u"/page.xml"_s, HttpTestServer::ok("<html></html>", "text/html"));
    server.route(u"/left.xml"_s, HttpTestServer::ok(kFeed));
    server.route(u"/favicon.ico"_s, HttpTestServer::ok(kIcon, "image/x-icon"));
    // Gives the folder a check of that path would use on this server.
    const auto folderFor = [this](const QString &path) {
        return folderOf(StringCRC32(server.url(path).toLower()));
    };
    // A folder that was there before the check stays, with what it holds.
    ASSERT_TRUE(QDir().mkpath(folderFor(u"/page.xml"_s)));
    ASSERT_TRUE(WriteFileBytes(folderFor(u"/page.xml"_s) + u"/custom.ini"_s, "[Colours]"));

    // A failed check removes the folder that it created itself.
    check(server.url(u"/gone.xml"_s));
    EXPECT_FALSE(QFileInfo::exists(folderFor(u"/gone.xml"_s)));
    check(server.url(u"/page.xml"_s));
    // A folder that was there before the check stays, even when the check fails.
    EXPECT_TRUE(QFile::exists(folderFor(u"/page.xml"_s) + u"/custom.ini"_s));

    // A feed read but never added: its folder goes with the next check, or with the session.
    check(server.url(u"/left.xml"_s));
    // A feed that was read keeps its folder until something else happens.
    EXPECT_TRUE(QFile::exists(folderFor(u"/left.xml"_s) + u"/news.xml"_s));
    // The next check removes the folder of a feed that was read but never added.
    check(server.url(u"/gone.xml"_s));
    EXPECT_FALSE(QFileInfo::exists(folderFor(u"/left.xml"_s)));
    check(server.url(u"/left.xml"_s));
    // Destroying the session also removes such a folder.
    session.reset();
    EXPECT_FALSE(QFileInfo::exists(folderFor(u"/left.xml"_s)));
    // In the end only the folder that existed before the checks is left.
    EXPECT_EQ(QDir(world.context.customFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(folderFor(u"/page.xml"_s)).fileName()});
}

TEST_F(AddSiteSessionTest, AFailedFeedDownloadShowsTheServerError)
{
    const struct
    {
        const char *name;
        QString address;
        QString kind;
    } cases[] = {
        {"not found", server.url(u"/gone.xml"_s), u"Unknown Error"_s},
        {"empty answer", server.url(u"/empty.xml"_s), u"Zero Bytes Returned"_s},
        {"file in the way", server.url(u"/blocked.xml"_s), u"File Save Error"_s},
        // The service refuses to start: no host.
        {"no host", u"http:///feed.xml"_s, u"Download Unavailable"_s},
    };
    // An empty 200 answer gives its own error kind, apart from a 404.
    server.route(u"/gone.xml"_s, HttpTestServer::status(404));
    server.route(u"/empty.xml"_s, HttpTestServer::ok(QByteArray()));
    server.route(u"/blocked.xml"_s, HttpTestServer::ok(kFeed));
    // A file where the subscription's folder would be.
    const QString blockedSite = StringCRC32(server.url(u"/blocked.xml"_s).toLower());
    // A plain file sits where the blocked site's folder would go, so the feed cannot be saved.
    ASSERT_TRUE(WriteFileBytes(folderOf(blockedSite), "in the way"));

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are cleared for each row, so titled finds this row's message.
        messages.shown.clear();
        check(c.address);
        const ShownMessage *message = messages.titled(u"Problem downloading..."_s);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->icon, AddSiteMessages::Icon::Error);
        EXPECT_EQ(message->text,
                  u"Unable to download a valid RSS news feed file.\r\nPlease check you have "
                  u"entered the address correctly and that the site or the news feed is "
                  u"currently live.\r\n\r\nThe server returned error: "_s +
                      c.kind);
        EXPECT_FALSE(session->state().addSiteEnabled);
        EXPECT_TRUE(session->state().checkEnabled);
        EXPECT_FALSE(session->isQueueTimerOn());
        // After a failed download the download control holds no tag.
        EXPECT_EQ(session->downloadControl().Tag(), QString());
    }
}

TEST_F(AddSiteSessionTest, StopDownloadDuringASlowCheckEmptiesTheQueue)
{
    // The favicon is served slowly, so it is still downloading when the stop comes.
    server.route(u"/favicon.ico"_s, HttpTestServer::slow(kIcon, 1, std::chrono::milliseconds(200)));
    server.route(u"/daily.xml"_s, HttpTestServer::ok(kFeed));
    session->setAddress(server.url(u"/daily.xml"_s));
    session->check();
    bkDLControl &control = session->downloadControl();
    // Waits until the favicon download is running. The running entry has already left the queue,
    // so only the feed is waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.DownloadActive(); }, 20000));
    EXPECT_EQ(control.Tag(), u"ICO"_s);
    ASSERT_EQ(session->queue().size(), 1);

    // Stopping ends the running download and drops the feed still queued.
    session->stopDownload();
    EXPECT_FALSE(control.DownloadActive());
    EXPECT_TRUE(session->queue().isEmpty());
    EXPECT_FALSE(session->isQueueTimerOn());
    const AddSiteState &state = session->state();
    EXPECT_FALSE(state.busy);
    EXPECT_FALSE(state.addSiteEnabled);
    // After a stop nothing is offered, Check and Cancel are on, and the progress bar is back at 0.
    EXPECT_TRUE(state.checkEnabled && state.cancelEnabled);
    EXPECT_EQ(state.progressValue, 0);
    EXPECT_EQ(session->addSite(), QString());
}

TEST_F(AddSiteSessionTest, AFaviconThatIsNoIconLeavesTheStandardImage)
{
    const struct
    {
        const char *name;
        // Each row is a favicon answer that cannot be used: bytes that are no icon, and a 404.
        HttpTestServer::Response favicon;
    } cases[] = {
        {"not an icon", HttpTestServer::ok("GIF89a", "image/gif")},
        {"missing", HttpTestServer::status(404)},
    };
    server.route(u"/daily.xml"_s, HttpTestServer::ok(kFeed));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.route(u"/favicon.ico"_s, c.favicon);
        // resetIcon clears any icon from the row before, so each row starts without one.
        session->resetIcon();
        check(server.url(u"/daily.xml"_s));
        EXPECT_EQ(session->state().iconFile, QString());
        EXPECT_TRUE(session->state().addSiteEnabled);
        // A bad favicon shows no message and does not stop the feed from being offered.
        EXPECT_TRUE(messages.shown.empty());
    }
    const QString siteId = session->addSite();
    EXPECT_EQ(siteText(siteId, u"Icon"_s), QString());
    // With no icon stored, the tree shows the standard "site" image.
    EXPECT_EQ(world.tree.subscription(siteId)->imageKey(), u"site"_s);
}

TEST_F(AddSiteSessionTest, TheProgressBarFollowsTheDownload)
{
    const struct
    {
        // The maximum follows the total, and the value is held between 1 and that maximum. An
        // unknown total of -1 gives a bar of 1 with the value 1.
        qint32 bytesRead;
        qint32 totalBytes;
        int maximum;
        int value;
    } cases[] = {
        {50, 100, 100, 50},
        {0, 100, 100, 1},
        {150, 100, 100, 100},
        {500, -1, 1, 1},
    };
    bkDLControl &control = session->downloadControl();
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytesRead << " of " << c.totalBytes);
        // The progress signal is emitted directly, so no download is needed.
        emit control.DLProgress(0.0f, c.bytesRead, c.totalBytes);
        EXPECT_EQ(session->state().progressMaximum, c.maximum);
        EXPECT_EQ(session->state().progressValue, c.value);
    }
    // A canceled download puts the progress back to 0.
    emit control.DLCanceled();
    EXPECT_EQ(session->state().progressValue, 0);
}

TEST_F(AddSiteSessionTest, TheLinksListIsHandedOverOrItsFailureLogged)
{
    server.route(u"/rss-links.ini"_s, HttpTestServer::ok("[main]\r\nversion=3\r\n", "text/plain"));
    // Collects the content of each file the session hands over as a links list.
    QStringList delivered;
    QObject::connect(session.get(), &AddSiteSession::linksListDownloaded,
                     [&delivered](const QString &file) { delivered << ReadTextFile(file); });
    session->queueLinksListDownload(server.url(u"/rss-links.ini"_s), world.context.systemFolder);
    // The links list does not set busy, so the wait is on the queue timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isQueueTimerOn(); }, 20000));
    EXPECT_EQ(delivered, QStringList{u"[main]\r\nversion=3\r\n"_s});
    // A links list that downloaded writes no log line.
    EXPECT_TRUE(log.lines().isEmpty());

    session->queueLinksListDownload(server.url(u"/missing.ini"_s), world.context.systemFolder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isQueueTimerOn(); }, 20000));
    // A failed links list is not handed over.
    EXPECT_EQ(delivered.size(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    // The failure goes only to the log, with the code and the HTTP status; no message is shown.
    EXPECT_TRUE(log.lines()[0].text.endsWith(
        u" - RSS Links List download failed. Error code: 99 : HTTP 404 Not Found"_s))
        << log.lines()[0].text.toStdString();
    EXPECT_EQ(log.lines()[0].iconKey, u"log_error"_s);
    EXPECT_TRUE(messages.shown.empty());
}

namespace {

// An Atom feed whose one entry links relative to the feed.
const QByteArray kAtomFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
    "<title>Atom Channel</title><entry><title>Entry one</title><link href=\"/blog/1\"/>"
    "<id>e1</id></entry><entry><title>Entry two</title><link href=\"/blog/2\"/><id>e2</id>"
    "</entry></feed>";

// An HTML page whose head names one alternate link with the given type and href.
QByteArray pageNaming(const QByteArray &type, const QByteArray &href)
{
    return "<!DOCTYPE html><html><head><title>Blog</title><link rel=\"alternate\" type=\"" + type +
           "\" href=\"" + href + "\"></head><body>Hello</body></html>";
}

} // namespace

TEST_F(AddSiteSessionTest, AnAtomFeedIsReadAndAddedWithItsEntriesAsItems)
{
    server.route(u"/atom.xml"_s, HttpTestServer::ok(kAtomFeed, "application/atom+xml"));
    const QString address = server.url(u"/atom.xml"_s);
    check(address);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(session->state().channelTitle, u"Atom Channel"_s);
    const QString siteId = session->addSite();
    ASSERT_EQ(siteId, StringCRC32(address.toLower()));
    ASSERT_EQ(world.subscriptions().siteValue(siteId, u"Total Items"_s).toNumber(), 2);
    EXPECT_EQ(world.itemValue(siteId, 1, u"Title"_s), u"Entry one"_s);
    // The entry's relative link is resolved against the feed's own address on the server.
    EXPECT_EQ(world.itemValue(siteId, 1, u"Link"_s), server.url(u"/blog/1"_s));
}

TEST_F(AddSiteSessionTest, APageThatNamesAFeedHasThatFeedCheckedInstead)
{
    server.route(
        u"/blog"_s,
        HttpTestServer::ok(pageNaming("application/atom+xml", "/blog/atom.xml"), "text/html"));
    server.route(u"/blog/atom.xml"_s, HttpTestServer::ok(kAtomFeed, "application/atom+xml"));
    const QString page = server.url(u"/blog"_s);
    const QString feed = server.url(u"/blog/atom.xml"_s);
    // The page is typed with a trailing slash, which is removed before the page is fetched.
    check(page + u'/');

    // The address box says which feed was found and checked; nothing else is shown.
    EXPECT_EQ(session->state().address, feed);
    EXPECT_EQ(session->state().channelTitle, u"Atom Channel"_s);
    EXPECT_TRUE(session->state().addSiteEnabled);
    EXPECT_TRUE(messages.shown.empty());
    // The log names the feed and the page without its slash, as the page was fetched.
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(
        log.lines().last().text.endsWith(u"Found the feed "_s + feed + u" on the page "_s + page))
        << log.lines().last().text.toStdString();

    const QString siteId = session->addSite();
    // The subscription is made under the feed's address and id, not the page's.
    EXPECT_EQ(siteId, StringCRC32(feed.toLower()));
    EXPECT_EQ(siteText(siteId, u"RSS URL"_s), feed);
    EXPECT_EQ(world.subscriptions().siteValue(siteId, u"Total Items"_s).toNumber(), 2);
}

TEST_F(AddSiteSessionTest, APageNamingAnotherPageIsNotFollowedFurther)
{
    server.route(u"/a.html"_s,
                 HttpTestServer::ok(pageNaming("application/rss+xml", "/b.html"), "text/html"));
    server.route(u"/b.html"_s,
                 HttpTestServer::ok(pageNaming("application/rss+xml", "/c.xml"), "text/html"));
    server.route(u"/c.xml"_s, HttpTestServer::ok(kFeed));
    // Page a names page b, and page b names the feed c. Only one step from a page to what it names
    // is followed.
    check(server.url(u"/a.html"_s));

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(
        u"The file retrived does not appear to be in a valid RSS format."_s));
    // The feed named by the second page is never requested; the check reports a file that is not a
    // feed.
    EXPECT_EQ(server.hits(u"/c.xml"_s), 0);
    EXPECT_FALSE(session->state().addSiteEnabled);
}
