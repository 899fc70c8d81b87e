#include "pages/news_pages.h"

#include "feed/feed_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Records the page view's calls as "stop", "file <path>" and "address <address>"; the last
// continuation waits until the test says the page has loaded.
class RecordingPageView : public PageView
{
public:
    void stop() override { calls << u"stop"_s; }
    void navigateToFile(const QString &path, PageTrust trust, Continuation loaded) override
    {
        calls << u"file "_s + path;
        trusts.push_back(trust);
        pending = std::move(loaded);
    }
    void navigateToAddress(const QString &address, Continuation loaded) override
    {
        calls << u"address "_s + address;
        pending = std::move(loaded);
    }
    QString tag() const override { return m_tag; }
    void setTag(const QString &tag) override { m_tag = tag; }

    void finishLoading()
    {
        ASSERT_TRUE(pending);
        Continuation loaded = std::move(pending);
        pending = nullptr;
        loaded();
    }

    QStringList calls;
    std::vector<PageTrust> trusts;
    Continuation pending;

private:
    QString m_tag;
};

class RecordingPanel : public TitlePanelView
{
public:
    void showTitlePanel(const TitlePanelContent &content) override { shown.push_back(content); }
    std::vector<TitlePanelContent> shown;
};

class RecordingShell : public ShellOpener
{
public:
    void ShellOpen(const QString &target) override { opened << target; }
    QStringList opened;
};

class NewsPagesTest : public ::testing::Test
{
protected:
    NewsPagesTest()
        : log([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); }, QLocale::c()),
          pages(world.controller, view, panel, shell, log)
    {}

    void SetUp() override
    {
        world.addSubscription(kSite, u"Daily News"_s);
        folder = world.context.customFolder + kSite + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // One item with the given stored values, in a freshly built tree.
    void oneItem(const QList<QPair<QString, QString>> &values, const QString &tag = u"<READ>"_s)
    {
        world.cacheItems(kSite, {{u"Item"_s, tag}});
        for (const auto &[name, value] : values)
            world.subscriptions().setItemText(kSite, 1, name, value);
        world.controller.buildTree();
    }

    void setSwitch(const QString &name, qint32 value)
    {
        world.subscriptions().setSiteNumber(kSite, name, value);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString pageText(const QString &path) const { return ReadTextFile(path); }

    const QString kSite = u"S1X"_s;
    FeedWorld world;
    RecordingPageView view;
    RecordingPanel panel;
    RecordingShell shell;
    ActivityLog log;
    NewsPages pages;
    QString folder;
};

} // namespace

TEST_F(NewsPagesTest, ShowingAnItemMarksItReadAndCountsAgain)
{
    world.setOption(u"New In Group"_s, 1);
    world.setOption(u"Preserve new status"_s, 1);
    world.cacheItems(kSite, {{u"Fresh"_s, u"<NEW><UNREAD>"_s}, {u"Seen"_s, u"<READ><NEW>"_s}});
    world.controller.buildTree();
    world.controller.UPDATE_All_Site_Titles(false);
    world.controller.UPDATE_All_Group_Titles();
    NewsNode *group = world.tree.group(world.context.defaultGroupId);
    NewsNode *site = world.tree.subscription(kSite);
    ASSERT_EQ(group->text(), u"Subscriptions (2)"_s);
    ASSERT_EQ(site->text(), u"Daily News (2 New, 1 Unread, 2 Total)"_s);

    pages.SHOW_Item_Page(kSite, 1);
    const NewsNode *fresh = world.tree.item(kSite, 1);
    EXPECT_EQ(fresh->tag(), u"<READ>"_s);
    EXPECT_EQ(world.itemValue(kSite, 1, u"Tag"_s), u"<READ>"_s);
    EXPECT_FALSE(fresh->isBold());
    EXPECT_EQ(fresh->imageKey(), u"item_read"_s);
    EXPECT_EQ(site->text(), u"Daily News (1 New, 0 Unread, 2 Total)"_s);
    EXPECT_EQ(group->text(), u"Subscriptions (1)"_s);

    // Already read: "<NEW>" leaves the node only; the store keeps its tag.
    pages.SHOW_Item_Page(kSite, 2);
    EXPECT_EQ(world.tree.item(kSite, 2)->tag(), u"<READ>"_s);
    EXPECT_EQ(world.itemValue(kSite, 2, u"Tag"_s), u"<READ><NEW>"_s);
    EXPECT_EQ(site->text(), u"Daily News (0 New, 0 Unread, 2 Total)"_s);
    EXPECT_EQ(group->text(), u"Subscriptions"_s);
    EXPECT_EQ(view.calls.first(), u"stop"_s);
}

TEST_F(NewsPagesTest, LinkGuidAndTitleAnchorRules)
{
    writeFile(folder + u"item_main.htm"_s, "[TITLE]|[LINK]|[GUID]");
    const struct
    {
        const char *what;
        QString title, link, guid;
        QString shownTitle, caption, shownLink, page;
    } cases[] = {
        {"link equal to the GUID shows the link only", u"T"_s, u"http://a.org/1"_s,
         u"HTTP://A.ORG/1"_s, u"T"_s, u"Link: "_s, u"http://a.org/1"_s, u"T|http://a.org/1|"_s},
        {"another GUID stays beside the link", u"T"_s, u"http://a.org/1"_s, u"http://a.org/g"_s,
         u"T"_s, u"Link: "_s, u"http://a.org/1"_s,
         u"T|http://a.org/1|<a href=\"http://a.org/g\">http://a.org/g</a>"_s},
        {"no link: an address GUID takes its place", u"T"_s, QString(), u"http://a.org/g"_s, u"T"_s,
         u"GUID: "_s, u"http://a.org/g"_s,
         u"T|http://a.org/g|<a href=\"http://a.org/g\">http://a.org/g</a>"_s},
        {"no link: a plain GUID takes its place", u"T"_s, QString(), u"urn:x:7"_s, u"T"_s,
         u"GUID: "_s, u"urn:x:7"_s, u"T|urn:x:7|urn:x:7"_s},
        {"neither link nor GUID", u"T"_s, QString(), QString(), u"T"_s, u"Link: "_s, QString(),
         u"T||"_s},
        {"blanks inside the link go, the title keeps them as spaces", u"A\r\nB\tC"_s,
         u" http://a.org/\r\n\t2 "_s, QString(), u"A  B C"_s, u"Link: "_s, u"http://a.org/2"_s,
         u"A  B C|http://a.org/2|"_s},
        {"a title anchor gives title and missing link",
         u"Intro <A HREF=\"http://a.org/t\">Anchor text</a> tail"_s, QString(), QString(),
         u"Anchor text"_s, u"Link: "_s, u"http://a.org/t"_s, u"Anchor text|http://a.org/t|"_s},
        {"a title anchor keeps a stored link", u"<a href=\"http://a.org/t\">Text</a>"_s,
         u"http://a.org/own"_s, QString(), u"Text"_s, u"Link: "_s, u"http://a.org/own"_s,
         u"Text|http://a.org/own|"_s},
        {"an anchor without its end stays as it is", u"<a href=\"http://a.org/t\">Text"_s,
         QString(), QString(), u"<a href=\"http://a.org/t\">Text"_s, u"Link: "_s, QString(),
         u"<a href=\"http://a.org/t\">Text||"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        world.cacheItems(kSite, {{c.title, u"<READ>"_s}});
        world.subscriptions().setItemText(kSite, 1, u"Link"_s, c.link);
        world.subscriptions().setItemText(kSite, 1, u"GUID"_s, c.guid);
        world.controller.buildTree();
        panel.shown.clear();
        view.calls.clear();

        pages.SHOW_Item_Page(kSite, 1);
        ASSERT_EQ(panel.shown.size(), 1u);
        const TitlePanelContent &content = panel.shown.front();
        EXPECT_EQ(content.title, c.shownTitle);
        EXPECT_EQ(content.linkCaption, c.caption);
        EXPECT_EQ(content.link, c.shownLink);
        EXPECT_EQ(content.linkTag, kSite);
        EXPECT_EQ(content.logoTag, kSite);
        EXPECT_EQ(pageText(folder + u"rss_main.htm"_s), c.page + u"\r\n"_s);
        EXPECT_EQ(view.calls, (QStringList{u"stop"_s, u"file "_s + folder + u"rss_main.htm"_s}));
    }
}

TEST_F(NewsPagesTest, DefaultItemPageCarriesEveryCharacterAndTheDecodedDescription)
{
    oneItem({{u"Description"_s, u"Ωμέγα &amp; 日本 &lt;b&gt;"_s},
             {u"Author"_s, u"Ann"_s},
             {u"Thumb"_s, u"http://a.org/t.png"_s}});
    pages.SHOW_Item_Page(kSite, 1);

    const QString path = world.context.customFolder + u"rss_main.htm"_s;
    EXPECT_EQ(view.calls.last(), u"file "_s + path);
    EXPECT_EQ(view.trusts, std::vector<PageTrust>{PageTrust::FeedPage});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray page = file.readAll();
    // Our own template follows the desktop's dark scheme; a user's own is left as written.
    EXPECT_TRUE(page.contains("<HEAD><meta name=\"color-scheme\" content=\"light dark\">"));
    EXPECT_TRUE(page.contains(
        "<BODY class=\"style1\">&#937;&#956;&#941;&#947;&#945; & &#26085;&#26412; <b><br><br>"
        "<img src=\"http://a.org/t.png\"><br><Br>Ann<br></BODY></HTML>\r\n"));
    EXPECT_FALSE(QFileInfo::exists(folder + u"rss_main.htm"_s));
}

TEST_F(NewsPagesTest, AutoDisplayOpensTheLinkInTheViewOrTheBrowser)
{
    const struct
    {
        const char *what;
        qint32 autoDisplay, defaultAuto, external, defaultExternal;
        QString link, guid;
        QString address; // loaded in the view
        QString opened;  // opened in the external browser
    } cases[] = {
        {"global default on", 2, 1, 0, 1, u"http://a.org/1"_s, QString(), u"http://a.org/1"_s,
         QString()},
        {"own setting on, external through the default", 1, 0, 2, 1, u"https://a.org/1"_s,
         QString(), QString(), u"https://a.org/1"_s},
        {"external on as well", 2, 1, 1, 0, u"http://a.org/1"_s, QString(), QString(),
         u"http://a.org/1"_s},
        {"an address GUID stands in for the link", 1, 0, 0, 0, QString(), u"http://a.org/g"_s,
         u"http://a.org/g"_s, QString()},
        {"off", 0, 1, 1, 1, u"http://a.org/1"_s, QString(), QString(), QString()},
        {"global default off", 2, 0, 0, 0, u"http://a.org/1"_s, QString(), QString(), QString()},
        {"no link", 1, 1, 1, 1, QString(), QString(), QString(), QString()},
        {"no web address", 1, 1, 1, 1, u"javascript:alert(1)"_s, QString(), QString(), QString()},
        {"a plain GUID is no address", 1, 1, 0, 0, QString(), u"item-77"_s, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        oneItem({{u"Link"_s, c.link}, {u"GUID"_s, c.guid}}, u"<UNREAD>"_s);
        setSwitch(u"Auto Display"_s, c.autoDisplay);
        setSwitch(u"External Browser"_s, c.external);
        world.setOption(u"Default Auto Display"_s, c.defaultAuto);
        world.setOption(u"Default External Browser"_s, c.defaultExternal);
        view.calls.clear();
        shell.opened.clear();
        log.clear();
        QFile::remove(world.context.customFolder + u"rss_main.htm"_s);

        pages.SHOW_Item_Page(kSite, 1);
        // The page is written whichever way the item is shown, and the item is read.
        EXPECT_TRUE(QFileInfo::exists(world.context.customFolder + u"rss_main.htm"_s));
        EXPECT_EQ(world.itemValue(kSite, 1, u"Tag"_s), u"<READ>"_s);
        EXPECT_EQ(shell.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});

        QStringList expected{u"stop"_s};
        if (!c.address.isEmpty())
            expected << u"address "_s + c.address;
        else if (c.opened.isEmpty())
            expected << u"file "_s + world.context.customFolder + u"rss_main.htm"_s;
        EXPECT_EQ(view.calls, expected);

        EXPECT_TRUE(log.lines().isEmpty());
        if (c.address.isEmpty())
            continue;
        view.finishLoading();
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(
            log.lines().front().text.endsWith(u" - Auto loading Daily News news item \"Item\""_s));
        EXPECT_EQ(log.lines().front().iconKey, u"browser"_s);
    }
}

TEST_F(NewsPagesTest, OwnItemTemplateWithoutOwnSubscriptionTemplate)
{
    writeFile(folder + u"item_main.htm"_s, "<img src=\"banner.png\">[DESCRIPTION]");
    oneItem({{u"Description"_s, u"Hello"_s}});
    world.subscriptions().setSiteText(kSite, u"CHANNEL Description"_s, u"About news"_s);

    pages.SHOW_Item_Page(kSite, 1);
    EXPECT_EQ(view.calls.last(), u"file "_s + folder + u"rss_main.htm"_s);
    EXPECT_EQ(pageText(folder + u"rss_main.htm"_s), u"<img src=\"banner.png\">Hello\r\n"_s);

    pages.SHOW_Subscription_Page(kSite);
    const QString subscriptionPage = world.context.customFolder + u"rss_main.htm"_s;
    EXPECT_EQ(view.calls.last(), u"file "_s + subscriptionPage);
    const QString page = pageText(subscriptionPage);
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE HTML"_s));
    EXPECT_TRUE(page.contains(u"<strong>About news</strong>"_s));
    // The item page beside the own template is left as it was.
    EXPECT_EQ(pageText(folder + u"rss_main.htm"_s), u"<img src=\"banner.png\">Hello\r\n"_s);
}

TEST_F(NewsPagesTest, ChannelDetailsOfABareChannel)
{
    world.subscriptions().setSiteText(kSite, u"CHANNEL Link"_s, u"http://a.org/"_s);
    const ChannelPageValues channel = pages.readChannelValues(kSite);
    const QString row = u"<tr><td width=\"50%\"><div align=\"right\"><font size=\"2\">%1"
                        "</font></div></td><td width=\"50%\"><font size=\"2\">%2"
                        "</font></td></tr>\r\n"_s;
    EXPECT_EQ(BUILD_Channel_Details(channel, world.subscriptions()),
              u"<table width=\"96%\"  border=\"1\" align=\"center\">\r\n"
              "<tr><td colspan=\"2\"><div align=\"center\"><strong>Subscription Information"
              "</strong></div></td></tr>"_s +
                  row.arg(u"Total news items listed:"_s, u"0"_s) +
                  row.arg(u"Total successive errors:"_s, u"0"_s) +
                  row.arg(u"RSS URL:"_s, u"http://example.org/S1X"_s) +
                  row.arg(u"Custom Content Site ID:"_s, kSite) + u"</table>"_s);

    // The page shows the address without its password.
    world.subscriptions().setSiteText(kSite, u"RSS URL"_s, u"http://ann:s3cret@example.org/"_s);
    const QString details = BUILD_Channel_Details(channel, world.subscriptions());
    EXPECT_TRUE(details.contains(row.arg(u"RSS URL:"_s, u"http://ann@example.org/"_s)));
    EXPECT_FALSE(details.contains(u"s3cret"_s));
}

// The reason of the last failed download follows the count of errors; a server's words are
// text, not markup.
TEST_F(NewsPagesTest, ChannelDetailsShowWhyTheLastDownloadFailed)
{
    world.subscriptions().setSiteNumber(kSite, u"Error Count"_s, 2);
    world.subscriptions().setLastDownloadError(kSite, u"404 <b>Not</b> Found"_s);
    const QString table =
        BUILD_Channel_Details(pages.readChannelValues(kSite), world.subscriptions());
    const QString errors = u"Total successive errors:</font></div></td><td width=\"50%\"><font "
                           "size=\"2\">2</font></td></tr>\r\n<tr><td width=\"50%\"><div "
                           "align=\"right\"><font size=\"2\">Last download error:</font></div>"
                           "</td><td width=\"50%\"><font size=\"2\">404 &lt;b&gt;Not&lt;/b&gt; "
                           "Found</font></td></tr>"_s;
    EXPECT_TRUE(table.contains(errors)) << table.toStdString();
}

TEST_F(NewsPagesTest, ChannelDetailsRowsAndImage)
{
    SubscriptionStore &store = world.subscriptions();
    store.setSiteText(kSite, u"CHANNEL Description"_s, u"All the news"_s);
    store.setSiteText(kSite, u"channel skipdays"_s, u"Sunday"_s); // names without case
    store.setSiteText(kSite, u"CHANNEL Language"_s, u"en-gb"_s);
    store.setSiteText(kSite, u"CHANNEL TTL"_s, u"60"_s);
    store.setSiteText(kSite, u"CHANNEL IMAGE URL"_s, u"http://a.org/i.png"_s);
    store.setSiteText(kSite, u"CHANNEL IMAGE Width"_s, u"88"_s);
    store.setSiteText(kSite, u"CHANNEL Link"_s, u"http://a.org/home"_s);
    store.setSiteNumber(kSite, u"Total Items"_s, 7);
    store.setSiteNumber(kSite, u"Error Count"_s, 3);

    const struct
    {
        const char *what;
        QString imageTitle, imageLink, imageDescription;
        QString imageRow;
    } cases[] = {
        {"image alone", QString(), QString(), QString(),
         u"<tr><td colspan=\"2\"><div align=\"center\"><font size=\"2\">"
         "<img src=\"http://a.org/i.png\"><br></font></div></td></tr>"_s},
        {"image with title, link and description", u"Logo"_s, u"http://a.org/"_s, u"Ours"_s,
         u"<tr><td colspan=\"2\"><div align=\"center\"><font size=\"2\">Logo<br>"
         "<a href=\"http://a.org/\"><img src=\"http://a.org/i.png\" border=\"0\"></a><br>"
         "Ours<br></font></div></td></tr>"_s},
        // Feed values inside the attributes cannot end them.
        {"image link leaving its attribute", QString(), u"http://a.org/\" onclick=\"x"_s, QString(),
         u"<tr><td colspan=\"2\"><div align=\"center\"><font size=\"2\">"
         "<a href=\"http://a.org/&quot;&#32;onclick=&quot;x\"><img src=\"http://a.org/i.png\" "
         "border=\"0\"></a><br></font></div></td></tr>"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store.setSiteText(kSite, u"CHANNEL IMAGE Title"_s, c.imageTitle);
        store.setSiteText(kSite, u"CHANNEL IMAGE Link"_s, c.imageLink);
        store.setSiteText(kSite, u"CHANNEL IMAGE Description"_s, c.imageDescription);
        const QString table = BUILD_Channel_Details(pages.readChannelValues(kSite), store);

        EXPECT_TRUE(table.contains(u"<strong>All the news</strong></div></td></tr>"_s + c.imageRow +
                                   u"<tr>"_s));
        const qsizetype language = table.indexOf(u">Language:<"_s);
        const qsizetype ttl = table.indexOf(u">TTL (Time To Live):<"_s);
        const qsizetype skipDays = table.indexOf(u">Skip Days:<"_s);
        const qsizetype total = table.indexOf(u">Total news items listed:<"_s);
        EXPECT_TRUE(language > 0 && language < ttl && ttl < skipDays && skipDays < total);
        EXPECT_TRUE(table.contains(u"<font size=\"2\">Sunday</font>"_s));
        EXPECT_TRUE(table.contains(u"<font size=\"2\">7</font>"_s));
        EXPECT_TRUE(table.contains(u"<font size=\"2\">3</font>"_s));
        EXPECT_EQ(table.count(u"<tr>"_s), 9); // header, image, three values, four fixed
        EXPECT_FALSE(table.contains(u"Daily News"_s) || table.contains(u">88<"_s) ||
                     table.contains(u"http://a.org/home"_s));
    }
}

TEST_F(NewsPagesTest, SubscriptionPageAndPanel)
{
    world.controller.buildTree();
    writeFile(folder + u"custom.ini"_s, "[custom data]\r\ncol_title_text=ff0000\r\n");
    SubscriptionStore &store = world.subscriptions();
    store.setSiteText(kSite, u"USER Title"_s, u"My News"_s);
    store.setSiteText(kSite, u"CHANNEL Link"_s, u"http://a.org/"_s);

    pages.SHOW_Subscription_Page(kSite);
    const QString path = world.context.customFolder + u"rss_main.htm"_s;
    EXPECT_EQ(view.calls, (QStringList{u"stop"_s, u"file "_s + path}));
    EXPECT_EQ(view.trusts, std::vector<PageTrust>{PageTrust::FeedPage});
    EXPECT_TRUE(pageText(path).contains(u"<BODY class=\"style1\"><table width=\"96%\""_s));
    ASSERT_EQ(panel.shown.size(), 1u);
    EXPECT_EQ(panel.shown[0].title, u"My News"_s);
    EXPECT_EQ(panel.shown[0].link, u"http://a.org/"_s);
    EXPECT_EQ(panel.shown[0].linkCaption,
              u"Left click to open link in Brindle, right click to open in external browser"_s);
    EXPECT_EQ(panel.shown[0].linkTag, u"SITE"_s);
    EXPECT_EQ(panel.shown[0].titleColour, 0x0000FF);
    EXPECT_EQ(panel.shown[0].backgroundColour, 0xFFFFFF);
    EXPECT_TRUE(panel.shown[0].logoFile.isEmpty());

    // Without a channel link the title stands alone.
    store.setSiteText(kSite, u"CHANNEL Link"_s, QString());
    pages.SHOW_Subscription_Page(kSite);
    ASSERT_EQ(panel.shown.size(), 2u);
    EXPECT_TRUE(panel.shown[1].link.isEmpty());
    EXPECT_TRUE(panel.shown[1].linkCaption.isEmpty());
}

TEST_F(NewsPagesTest, OwnSubscriptionTemplateWithoutDetailsPlaceholder)
{
    writeFile(folder + u"sub_main.htm"_s, "<h1>[CHANNEL_TITLE]</h1>[CHANNEL_LINK][TITLE]");
    world.subscriptions().setSiteText(kSite, u"CHANNEL Link"_s, u"http://a.org/"_s);

    pages.SHOW_Subscription_Page(kSite);
    EXPECT_EQ(view.calls.last(), u"file "_s + folder + u"rss_main.htm"_s);
    EXPECT_EQ(pageText(folder + u"rss_main.htm"_s),
              u"<h1>Daily News</h1>http://a.org/[TITLE]\r\n"_s);
    EXPECT_FALSE(QFileInfo::exists(world.context.customFolder + u"rss_main.htm"_s));
}
