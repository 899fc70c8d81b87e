/*
 * Drives AddSiteDialog against a loopback HttpTestServer and a FeedWorld that supplies the store,
 * context and controller. The tests type or pick an address, check it, and add it as a
 * subscription. RecordingMessages captures each message box as "title|text", so the tests can
 * assert on messages without modal windows. The fixture serves a three-item feed and a favicon
 * that is not an icon, and builds the default group. It opens the dialog only when a test calls
 * open(), so a test can first prepare routes, store values and files. waitIdle() treats the Stop
 * button hiding as the end of a check.
 */
#include "ui/add_site_dialog.h"

#include "core/activity_log.h"
#include "core/crc32.h"
#include "core/file_helpers.h"
#include "feed/feed_test_support.h"
#include "support/http_test_server.h"
#include "ui/image_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace brindle::test;
using namespace Qt::StringLiterals;

namespace {

// Records each message instead of showing a box, so no modal window blocks the test.
class RecordingMessages : public AddSiteMessages
{
public:
    void showMessage(Icon, const QString &title, const QString &text) override
    {
        shown << title + u'|' + text;
    }
    QStringList shown;
};

// An RSS 2.0 body with a channel title, link and description, and items numbered 1 to items, each
// linking to example.org/<n>.
QByteArray feedBody(const QString &title, int items)
{
    QByteArray body = "<?xml version=\"1.0\"?><rss><channel><title>" + title.toUtf8() +
                      "</title><link>http://example.org/</link>"
                      "<description>Stories every day</description>";
    for (int n = 1; n <= items; ++n)
        body += "<item><title>Story " + QByteArray::number(n) +
                "</title><link>http://example.org/" + QByteArray::number(n) + "</link></item>";
    return body + "</channel></rss>";
}

class AddSiteDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.route(u"/news.xml"_s, HttpTestServer::ok(feedBody(u"Daily Planet"_s, 3)));
        // The content type claims an icon but the bytes are not one, which makes the dialog fall
        // back to its "site" icon.
        server.route(u"/favicon.ico"_s, HttpTestServer::ok("not an icon", "image/x-icon"));
        // The tree must hold the default group before the dialog fills its group box.
        world.controller.buildTree(); // the default group
    }

    void open()
    {
        dialog = std::make_unique<AddSiteDialog>(world.store, world.context, world.controller, log,
                                                 images, &messages);
        dialog->show();
        // Waiting for the window to be exposed lets focus, keys and mouse events reach its
        // widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    void typeAndCheck(const QString &address)
    {
        QLineEdit *box = dialog->addressBox();
        // Cleared first so that a second check does not append to the previous address.
        box->clear();
        QTest::keyClicks(box, address);
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
    }

    bool waitIdle()
    {
        // Returns false if a check is still running after 20 seconds.
        return QTest::qWaitFor([&] { return !dialog->stopButton()->isVisible(); }, 20000);
    }

    QString address(const QString &path) const { return server.url(path); }

    HttpTestServer server;
    FeedWorld world;
    ActivityLog log;
    ImageList images;
    RecordingMessages messages;
    std::unique_ptr<AddSiteDialog> dialog;
};

TEST_F(AddSiteDialogTest, AGoodFeedIsCheckedAndAdded)
{
    open();
    EXPECT_EQ(dialog->windowTitle(), u"Add New Subscription..."_s);
    EXPECT_FALSE(dialog->checkButton()->isEnabled()); // nothing typed yet
    EXPECT_FALSE(dialog->addSiteButton()->isEnabled());
    EXPECT_EQ(dialog->groupBox()->currentData().toString(), world.context.defaultGroupId);

    // Typed without the scheme and with a final "/": both mended before the check.
    const QString typed = address(u"/news.xml"_s).mid(7) + u'/';
    typeAndCheck(typed);
    // The expected form puts the scheme back and removes the final slash.
    const QString checked = u"http://"_s + typed.chopped(1);
    EXPECT_EQ(dialog->addressBox()->text(), checked);
    // While the download runs, Stop shows and the address box is locked.
    EXPECT_TRUE(dialog->stopButton()->isVisible());
    EXPECT_FALSE(dialog->addressBox()->isEnabled());
    ASSERT_TRUE(waitIdle());

    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    EXPECT_EQ(dialog->channelLabel(0)->text(), u"Daily Planet"_s);
    EXPECT_EQ(dialog->channelLabel(1)->text(), u"http://example.org/"_s);
    EXPECT_EQ(dialog->channelLabel(2)->text(), u"Stories every day"_s);
    EXPECT_EQ(dialog->shownIcon(), u"site"_s); // the favicon was no icon
    EXPECT_TRUE(dialog->addSiteButton()->isEnabled());
    EXPECT_TRUE(dialog->browseButton()->isEnabled());
    EXPECT_FALSE(dialog->progressBar()->isVisible());

    QTest::mouseClick(dialog->addSiteButton(), Qt::LeftButton);
    // The site id is the CRC32 of the lower-cased checked address.
    const QString siteId = StringCRC32(checked.toLower());
    EXPECT_EQ(dialog->addedSiteId(), siteId);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(world.subscriptions().siteIds().contains(siteId));
    const NewsNode *node = world.tree.subscription(siteId);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_TRUE(node->parent()->isExpanded());
    EXPECT_EQ(node->childCount(), 3);
    // The first item of a new subscription is tagged as new and unread.
    EXPECT_EQ(world.itemValue(siteId, 1, u"Tag"_s), u"<NEW><UNREAD>"_s);
    EXPECT_TRUE(world.desktop.alerts.empty());
    // Closing the dialog leaves a value named frmAddSiteTop under the root key.
    EXPECT_EQ(world.store.GetValue(world.context.hive, world.context.rootKey, u"frmAddSiteTop"_s)
                  .isMissing(),
              false);
}

TEST_F(AddSiteDialogTest, RefusedAddressesShowTheirMessageAndKeepTheDialogOpen)
{
    // A subscription with the same id already exists, so the check stops before any download.
    world.addSubscription(StringCRC32(address(u"/news.xml"_s).toLower()), u"Planet"_s);
    server.route(u"/notafeed.xml"_s, HttpTestServer::ok("<html><body>Hello</body></html>"));
    server.route(u"/moved.xml"_s, HttpTestServer::redirect("/other.xml"));
    server.route(u"/other.xml"_s, HttpTestServer::ok(feedBody(u"Moved Planet"_s, 1)));
    open();

    typeAndCheck(address(u"/news.xml"_s));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(
        messages.shown[0],
        u"Subscription exists...|Planet\r\n\r\nYou are already subscribed to this news list."_s);
    EXPECT_FALSE(dialog->stopButton()->isVisible()); // nothing was downloaded

    messages.shown.clear();
    // /missing.xml has no route, so the server answers 404.
    typeAndCheck(address(u"/missing.xml"_s));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith(u"Problem downloading...|"_s));
    EXPECT_TRUE(messages.shown[0].endsWith(u"The server returned error: Unknown Error"_s))
        << messages.shown[0].toStdString();
    EXPECT_FALSE(dialog->addSiteButton()->isEnabled());

    messages.shown.clear();
    typeAndCheck(address(u"/notafeed.xml"_s));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].contains(u"does not appear to be in a valid RSS format"_s));
    const QStringList errorLines =
        ReadTextFile(world.context.programFolder + u"/error.txt"_s).split(u"\r\n"_s);
    ASSERT_GE(errorLines.size(), 5);
    EXPECT_EQ(errorLines[2], u"<!-- Site URL: "_s + address(u"/notafeed.xml"_s) + u" -->"_s);
    EXPECT_EQ(errorLines[3], u"<!-- Reason: not a feed -->"_s);
    EXPECT_TRUE(errorLines[4].contains(u"Hello"_s));
    EXPECT_FALSE(dialog->addSiteButton()->isEnabled());
    EXPECT_TRUE(dialog->isVisible());

    // A redirect is followed to the feed.
    messages.shown.clear();
    // /moved.xml answers 302 with a relative Location, /other.xml.
    typeAndCheck(address(u"/moved.xml"_s));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(dialog->channelLabel(0)->text(), u"Moved Planet"_s);
    EXPECT_TRUE(dialog->addSiteButton()->isEnabled());
}

TEST_F(AddSiteDialogTest, EnterChecksTheAddressThenAddsTheFeed)
{
    open();
    // The address box has focus when the dialog opens.
    EXPECT_EQ(dialog->focusWidget(), dialog->addressBox());
    // No button is the dialog's default: none may take Enter from the focused control (a
    // default "Browse" would open its file dialog).
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const QPushButton *button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_FALSE(button->isDefault());
        ASSERT_FALSE(button->autoDefault());
    }

    // An address that is not a feed: the focus comes back to the address box.
    server.route(u"/page.htm"_s, HttpTestServer::ok("<html><body>Hello</body></html>"));
    QTest::keyClicks(dialog->addressBox(), address(u"/page.htm"_s));
    // Return in the address box starts the check, just as the Check button does.
    QTest::keyClick(dialog->addressBox(), Qt::Key_Return);
    EXPECT_TRUE(dialog->stopButton()->isVisible()); // the check runs
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(messages.shown.size(), 1);
    // After a failed check the focus goes back to the address box.
    EXPECT_EQ(dialog->focusWidget(), dialog->addressBox());
    EXPECT_TRUE(dialog->isVisible());

    dialog->addressBox()->clear();
    QTest::keyClicks(dialog->addressBox(), address(u"/news.xml"_s));
    // The keypad Enter key works the same as Return.
    QTest::keyClick(dialog->addressBox(), Qt::Key_Enter);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(dialog->channelLabel(0)->text(), u"Daily Planet"_s);
    // After a good check the focus moves to Add Site, so a second Return adds the feed.
    ASSERT_EQ(dialog->focusWidget(), dialog->addSiteButton());
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog->addedSiteId(), StringCRC32(address(u"/news.xml"_s).toLower()));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AddSiteDialogTest, StopDownloadEndsTheCheckWithoutAFeed)
{
    // Fifty items in 64-byte pieces every 200 ms take many seconds, so Stop arrives mid-download.
    server.route(u"/slow.xml"_s,
                 HttpTestServer::slow(feedBody(u"Slow"_s, 50), 64, std::chrono::milliseconds(200)));
    open();
    typeAndCheck(address(u"/slow.xml"_s));
    // Waiting for the hit makes sure the download is in flight before Stop is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits(u"/slow.xml"_s) > 0; }, 20000));
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->stopButton()->isVisible());
    EXPECT_TRUE(dialog->session().queue().isEmpty());
    EXPECT_FALSE(dialog->addSiteButton()->isEnabled());
    EXPECT_TRUE(dialog->checkButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(dialog->channelLabel(0)->text().isEmpty());
}

TEST_F(AddSiteDialogTest, HelpFollowsThePointer)
{
    open();
    // A synthetic Enter event triggers the hover help without moving the real pointer.
    const auto hover = [](QWidget *widget) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(widget, &enter);
    };
    hover(dialog->addressBox());
    EXPECT_TRUE(dialog->helpLabel()->text().startsWith(
        u"Enter the full URL address of the RSS file. For example '"_s));
    hover(dialog->cancelButton());
    EXPECT_EQ(dialog->helpLabel()->text(),
              u"Close this window and do not add any subscription details"_s);
    // Typing switches the help to the hint about the Check button.
    QTest::keyClicks(dialog->addressBox(), u"x"_s);
    EXPECT_EQ(
        dialog->helpLabel()->text(),
        u"When you have entered the correct URL click the 'Check' button to verify the address"_s);
    // Hovering the dialog itself clears the help.
    hover(dialog.get());
    EXPECT_TRUE(dialog->helpLabel()->text().isEmpty());
    // A real pointer move over a button: the button passes the move on to the page under it,
    // whose help is empty, yet the button's help shows.
    QTest::mouseMove(dialog->cancelButton());
    EXPECT_EQ(dialog->helpLabel()->text(),
              u"Close this window and do not add any subscription details"_s);
    // A disabled one shows the help of what lies around it.
    ASSERT_FALSE(dialog->addSiteButton()->isEnabled());
    QTest::mouseMove(dialog->addSiteButton());
    EXPECT_TRUE(dialog->helpLabel()->text().isEmpty());
}

// A links list on the web space of the loopback server.
QByteArray linksList(int version, const QString &feedAddress)
{
    // An INI list with two topics; "News" holds three links, and its second link is the feed
    // address passed in.
    return "[main]\r\ndate=1 May 2026\r\nversion=" + QByteArray::number(version) +
           "\r\ngroups=2\r\n"
           "[group1]\r\ntitle=Science\r\nlinks=1\r\n1=http://example.org/sky.xml|Sky\r\n"
           "[group2]\r\ntitle=News\r\nlinks=3\r\n"
           "1=http://example.org/zulu.xml|Zulu Times\r\n"
           "2=" +
           feedAddress.toUtf8() +
           "|Alpha Daily\r\n"
           "3=http://example.org/mid.xml|Middle Post\r\n";
}

TEST_F(AddSiteDialogTest, PopularLinksAreFilteredTakenAndUpdated)
{
    const QString feed = address(u"/news.xml"_s);
    // The links list is read from the brindle folder under systemFolder.
    QDir().mkpath(world.context.systemFolder + u"brindle"_s);
    WriteTextFile(world.context.systemFolder + u"brindle/rss-links.ini"_s,
                  QString::fromUtf8(linksList(1, feed)));
    // "Daily News" after the default group in the group list.
    world.store.SetValue(world.context.hive, world.context.groupsKey, u"Group ID List"_s,
                         QString(world.context.defaultGroupId + u",NEWSX,"_s), TypeString);
    // Both group keys must exist before their names can be set.
    for (const QString &groupId : {world.context.defaultGroupId, u"NEWSX"_s})
        world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(groupId));
    world.subscriptions().setGroupText(world.context.defaultGroupId, u"Name"_s, u"Subscriptions"_s);
    world.subscriptions().setGroupText(u"NEWSX"_s, u"Name"_s, u"Daily News"_s);
    world.controller.buildTree();
    // Subscribing to mid.xml lets the filter hide "Middle Post".
    world.addSubscription(StringCRC32(u"http://example.org/mid.xml"_s), u"Middle"_s);
    open();

    dialog->tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog->linksFrame()->title(), u"Popular RSS Links (List Date  - 1 May 2026)"_s);
    QComboBox *topics = dialog->topicList();
    ASSERT_EQ(topics->count(), 2);
    // "News" sorts first even though it is the second group in the file.
    EXPECT_EQ(topics->itemText(0), u"News"_s); // sorted
    EXPECT_FALSE(dialog->feedList()->isEnabled());

    topics->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice, so
    // the test emits it by hand.
    emit topics->activated(0);
    QComboBox *feeds = dialog->feedList();
    ASSERT_EQ(feeds->count(), 2); // the subscribed one filtered out
    EXPECT_EQ(feeds->itemText(0), u"Alpha Daily"_s);
    // The item data is the link's number within its group, here 2.
    EXPECT_EQ(feeds->itemData(0).toInt(), 2);
    // With the filter off, the subscribed link is listed again.
    QTest::mouseClick(dialog->filterBox(), Qt::LeftButton); // filter off
    EXPECT_EQ(feeds->count(), 3);

    feeds->setCurrentIndex(0);
    emit feeds->activated(0);
    ASSERT_TRUE(dialog->checkLinkButton()->isEnabled());
    QTest::mouseClick(dialog->checkLinkButton(), Qt::LeftButton);
    // Checking a link switches to the first tab, fills in the lower-cased address and keeps the
    // link's title as the user title.
    EXPECT_EQ(dialog->tabs()->currentIndex(), 0);
    EXPECT_EQ(dialog->addressBox()->text(), feed.toLower());
    EXPECT_EQ(dialog->session().userTitle(), u"Alpha Daily"_s);
    ASSERT_TRUE(waitIdle());
    // The group box ends on the "Daily News" group set up above, not on the default group.
    EXPECT_EQ(dialog->groupBox()->currentText(), u"Daily News"_s);
    QTest::mouseClick(dialog->addSiteButton(), Qt::LeftButton);
    const QString siteId = dialog->addedSiteId();
    ASSERT_FALSE(siteId.isEmpty());
    // The link's title is saved as the subscription's user title.
    EXPECT_EQ(world.subscriptions().siteValue(siteId, u"USER Title"_s).toText(), u"Alpha Daily"_s);
}

TEST_F(AddSiteDialogTest, ALinksListIsInstalledOnlyWhenItsVersionIsHigher)
{
    // The web space points at the server's /space/ path, where the update is fetched.
    world.context.webSpaceBase = server.url(u"/space/"_s);
    world.context.webSpaceConfigured = true;
    const QString local = world.context.systemFolder + u"brindle/rss-links.ini"_s;
    QDir().mkpath(world.context.systemFolder + u"brindle"_s);
    // The local list is version 3 and points at a.xml.
    WriteTextFile(local, QString::fromUtf8(linksList(3, u"http://example.org/a.xml"_s)));
    // The server offers the same version 3, pointing at b.xml, so nothing should be installed.
    server.route(u"/space/rss-links.ini"_s,
                 HttpTestServer::ok(linksList(3, u"http://example.org/b.xml"_s), "text/plain"));
    open();
    dialog->tabs()->setCurrentIndex(1);

    // Reads the newest log line, where the update reports its result.
    const auto lastLog = [&] { return log.lines().last().text; };
    QTest::mouseClick(dialog->updateListButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lastLog().endsWith(u"Your RSS Links List is already the latest version"_s); },
        20000))
        << lastLog().toStdString();
    // The local file still points at a.xml.
    EXPECT_TRUE(ReadTextFile(local).contains(u"a.xml"_s));

    // Version 4 is higher, so this time the list replaces the local file.
    server.route(u"/space/rss-links.ini"_s,
                 HttpTestServer::ok(linksList(4, u"http://example.org/b.xml"_s), "text/plain"));
    QTest::mouseClick(dialog->updateListButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return lastLog().endsWith(
                u"Your RSS Links List has been updated to the latest version"_s);
        },
        20000))
        << lastLog().toStdString();
    EXPECT_TRUE(ReadTextFile(local).contains(u"b.xml"_s));
    // The reloaded list still has its two topics.
    EXPECT_EQ(dialog->topicList()->count(), 2);
}

} // namespace
