#include "pages/local_pages.h"

#include "core/file_helpers.h"
#include "core/options.h"
#include "feed/popup_menu_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace brindle;

namespace {

// Every call the pages make on the window, in order, for both fakes.
struct CallLog
{
    std::vector<QString> calls;
};

class RecordingPageView : public PageView
{
public:
    explicit RecordingPageView(CallLog &log) : m_log(log) {}

    struct Navigation
    {
        bool isFile = false;
        QString target;
        PageTrust trust = PageTrust::FeedPage;
    };

    void stop() override { m_log.calls.push_back(QStringLiteral("stop")); }
    void navigateToFile(const QString &path, PageTrust trust, Continuation loaded) override
    {
        m_log.calls.push_back(QStringLiteral("file ") + path);
        navigations.push_back({true, path, trust});
        pending = std::move(loaded);
    }
    void navigateToAddress(const QString &address, Continuation loaded) override
    {
        m_log.calls.push_back(QStringLiteral("address ") + address);
        navigations.push_back({false, address, PageTrust::FeedPage});
        pending = std::move(loaded);
    }
    QString tag() const override { return m_tag; }
    void setTag(const QString &tag) override
    {
        m_log.calls.push_back(QStringLiteral("tag ") + tag);
        m_tag = tag;
    }

    // The page has loaded: runs the continuation of the last navigation, if any.
    void finishLoading()
    {
        Continuation loaded = std::move(pending);
        pending = nullptr;
        if (loaded)
            loaded();
    }

    std::vector<Navigation> navigations;
    Continuation pending;

private:
    CallLog &m_log;
    QString m_tag;
};

class RecordingTitlePanel : public TitlePanelView
{
public:
    explicit RecordingTitlePanel(CallLog &log) : m_log(log) {}
    void showTitlePanel(const TitlePanelContent &content) override
    {
        m_log.calls.push_back(QStringLiteral("banner"));
        shown.push_back(content);
    }
    std::vector<TitlePanelContent> shown;

private:
    CallLog &m_log;
};

const QString sampleScript = QStringLiteral("<script>/*no menu*/</script>");

class LocalPagesTest : public ::testing::Test
{
protected:
    LocalPagesTest()
        : store(SettingsStore::inMemory(), SettingsStore::inMemory()),
          context(fillAppContext(store, home.path())), options(store, context), view(log),
          panel(log), pages(context, options, view, panel, sampleScript, [this] { return online; })
    {
        context.versionText = QStringLiteral("v2.5 build 0042");
        context.webSpaceBase = QStringLiteral("http://127.0.0.1:9/space/");
        QDir().mkpath(folder());
    }

    QString folder() const { return context.systemFolder + QStringLiteral("brindle/"); }
    // A source page as the user or the installer leaves it (ASCII, no line end added).
    void writeSource(const QString &name, const QString &text)
    {
        QFile file(folder() + name + QStringLiteral(".htm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text.toLatin1()), text.size());
    }
    // The filled page as text (std::string so that a failure prints it readably).
    std::string filledPage(const QString &name) const
    {
        return ReadTextFile(folder() + QStringLiteral("rss_") + name + QStringLiteral(".htm"))
            .toStdString();
    }
    void setIgnoreNetStatus(qint32 number)
    {
        store.SetValue(context.hive, context.rootKey, QStringLiteral("Ignore Net Status"), number,
                       TypeNumber);
    }

    QTemporaryDir home;
    SettingsStore store;
    AppContext context;
    Options options;
    CallLog log;
    RecordingPageView view;
    RecordingTitlePanel panel;
    bool online = false;
    LocalPages pages;
};

} // namespace

TEST(LocalPageText, PlaceholdersAreReplacedEverywhereInTheirOrder)
{
    // A name holding "[VERSION]" is filled in by the later version step; a version holding
    // "[PROGTITLE]" is not, because the name steps have already run.
    const QString page =
        QStringLiteral("[UPROGTITLE]|[PROGTITLE]|x%5BPROGTITLE%5Dy|[VERSION]|"
                       "<a href=\"u?v=%5BVERSION%5D\">[PROGTITLE]</a>|[progtitle]");
    EXPECT_EQ(
        fillPagePlaceholders(page, QStringLiteral("Bri[VERSION]"), QStringLiteral("v1 [PROGTITLE]"))
            .toStdString(),
        "BRIv1 [PROGTITLE]|Briv1 [PROGTITLE]|xBriv1 [PROGTITLE]y|v1 [PROGTITLE]|"
        "<a href=\"u?v=v1 [PROGTITLE]\">Briv1 [PROGTITLE]</a>|[progtitle]");
}

TEST(LocalPageText, ScriptFollowsLowerAndUpperCaseHeadTagsOnly)
{
    EXPECT_EQ(
        insertPageScript(QStringLiteral("<html><head>a<HEAD>b<Head>c<head>"), QStringLiteral("<S>"))
            .toStdString(),
        "<html><head><S>a<head><S>b<Head>c<head><S>");
    EXPECT_EQ(insertPageScript(QStringLiteral("<body>no head</body>"), QStringLiteral("<S>"))
                  .toStdString(),
              "<body>no head</body>");
}

TEST_F(LocalPagesTest, HelpPageIsFilledWrittenAndShownUnderTheBanner)
{
    writeSource(QStringLiteral("help"),
                QStringLiteral("<html><HEAD><title>[PROGTITLE]</title></head><body>[PROGTITLE] "
                               "<a href=\"http://h/x?v=%5BVERSION%5D\">v</a></body></html>"));
    bool loaded = false;
    pages.SHOW_Local_Page(2, [&loaded] { loaded = true; });

    const QString target = folder() + QStringLiteral("rss_help.htm");
    ASSERT_EQ(view.navigations.size(), 1u);
    EXPECT_TRUE(view.navigations[0].isFile);
    EXPECT_EQ(view.navigations[0].target, target);
    EXPECT_EQ(view.navigations[0].trust, PageTrust::LocalPage);
    EXPECT_EQ(log.calls,
              (std::vector<QString>{QStringLiteral("banner"), QStringLiteral("file ") + target}));

    EXPECT_EQ(filledPage(QStringLiteral("help")),
              "<html><head><script>/*no menu*/</script><title>Brindle</title></head><body>Brindle "
              "<a href=\"http://h/x?v=v2.5 build 0042\">v</a></body></html>\r\n");

    // The caller's continuation waits for the view.
    EXPECT_FALSE(loaded);
    view.finishLoading();
    EXPECT_TRUE(loaded);
}

TEST_F(LocalPagesTest, PageNumbersSelectDonateHelpOrAbout)
{
    for (const char *name : {"about", "help", "donate"})
        writeSource(QLatin1String(name), QStringLiteral("<p>") + QLatin1String(name));

    const std::vector<std::pair<int, QString>> cases = {
        {1, QStringLiteral("donate")}, {2, QStringLiteral("help")},
        {0, QStringLiteral("about")},  {3, QStringLiteral("about")},
        {-1, QStringLiteral("about")}, {INT_MIN, QStringLiteral("about")}};
    for (const auto &[number, name] : cases) {
        SCOPED_TRACE(number);
        view.navigations.clear();
        QFile::remove(folder() + QStringLiteral("rss_") + name + QStringLiteral(".htm"));
        pages.SHOW_Local_Page(number);
        ASSERT_EQ(view.navigations.size(), 1u);
        EXPECT_EQ(view.navigations[0].target,
                  folder() + QStringLiteral("rss_") + name + QStringLiteral(".htm"));
        EXPECT_EQ(filledPage(name), "<p>" + name.toStdString() + "\r\n");
    }
}

TEST_F(LocalPagesTest, StartPageIsOnlineWhenOnlineOrWhenIgnoreNetStatusIsExactlyOne)
{
    writeSource(QStringLiteral("about"), QStringLiteral("<p>local"));
    struct Case
    {
        bool online;
        qint32 ignoreNetStatus;
        bool showsOnlinePage;
    };
    for (const Case &c : {Case{true, 0, true}, Case{false, 0, false}, Case{false, 1, true},
                          Case{false, 2, false}, Case{false, -1, false}, Case{true, 2, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "online " << c.online << " ignore " << c.ignoreNetStatus);
        online = c.online;
        setIgnoreNetStatus(c.ignoreNetStatus);
        view.setTag(QString());
        view.navigations.clear();
        panel.shown.clear();

        pages.SHOW_Start_Page();

        ASSERT_EQ(view.navigations.size(), 1u);
        ASSERT_EQ(panel.shown.size(), 1u);
        EXPECT_TRUE(panel.shown[0].showBanner);
        if (c.showsOnlinePage) {
            EXPECT_FALSE(view.navigations[0].isFile);
            EXPECT_EQ(view.navigations[0].target,
                      QStringLiteral("http://127.0.0.1:9/space/online_about.htm"));
            EXPECT_EQ(view.tag(), QStringLiteral("INIT"));
            EXPECT_FALSE(view.pending); // nothing waits for the online page
        } else {
            EXPECT_TRUE(view.navigations[0].isFile);
            EXPECT_EQ(view.navigations[0].target, folder() + QStringLiteral("rss_about.htm"));
            EXPECT_EQ(view.tag(), QString());
        }
    }
}

TEST_F(LocalPagesTest, WithNothingSubscribedTheStartPageSaysHowToBegin)
{
    writeSource(QStringLiteral("about"), QStringLiteral("<html><BODY class=\"x\"><p>local"));
    online = true;
    bool nothing = true;
    pages.setNothingSubscribed([&nothing] { return nothing; });

    pages.SHOW_Start_Page();
    ASSERT_EQ(view.navigations.size(), 1u);
    EXPECT_TRUE(view.navigations[0].isFile); // the local page, online or not
    EXPECT_EQ(view.tag(), QString());
    EXPECT_EQ(filledPage(QStringLiteral("about")),
              "<html><BODY class=\"x\">" + startHintLine().toStdString() + "<p>local\r\n");

    // The about page itself, and the start page once something is subscribed, stay as they were.
    pages.SHOW_Local_Page(0);
    EXPECT_EQ(filledPage(QStringLiteral("about")), "<html><BODY class=\"x\"><p>local\r\n");
    nothing = false;
    view.navigations.clear();
    pages.SHOW_Start_Page();
    ASSERT_EQ(view.navigations.size(), 1u);
    EXPECT_FALSE(view.navigations[0].isFile);
}

TEST_F(LocalPagesTest, MissingSourcePageShowsWhereItWasLookedFor)
{
    pages.SHOW_Local_Page(1);

    const QString source = folder() + QStringLiteral("donate.htm");
    ASSERT_EQ(view.navigations.size(), 1u);
    EXPECT_EQ(view.navigations[0].target, folder() + QStringLiteral("rss_donate.htm"));
    EXPECT_EQ(view.navigations[0].trust, PageTrust::LocalPage);
    const QString expected =
        QStringLiteral("<html><body>Unable to find the file: ") + source +
        QStringLiteral("<br><br>Please contact <a href=\"mailto:") + supportMailAddress() +
        QStringLiteral("?subject=Brindle%20(v2.5 build 0042) - Unable to find file: ") + source +
        QStringLiteral("\">Orrin</a> if the problem persists</body></html>\r\n");
    EXPECT_EQ(filledPage(QStringLiteral("donate")), expected.toStdString());
    EXPECT_FALSE(FileExists(source)); // nothing is installed behind the user's back
    ASSERT_EQ(panel.shown.size(), 1u);
}

TEST_F(LocalPagesTest, MissingPageTextEscapesTheFolderAndSurvivesAMissingFolder)
{
    // A data home whose name looks like markup, without its page folder.
    const QString odd = home.path() + QStringLiteral("/a&b<i>\"c");
    ASSERT_TRUE(QDir().mkpath(odd + QStringLiteral("/system")));
    context.systemFolder = odd + QStringLiteral("/system/");

    pages.SHOW_Local_Page(0);

    const QString page = QString::fromStdString(filledPage(QStringLiteral("about")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("/a&amp;b&lt;i&gt;&quot;c/system/brindle/about.htm<br>")))
        << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("<i>")));
    EXPECT_EQ(page.count(QStringLiteral("&quot;")), 2); // once in the text, once in the link
    ASSERT_EQ(view.navigations.size(), 1u);
    EXPECT_TRUE(view.navigations[0].isFile);
}

TEST_F(LocalPagesTest, UnwritablePageFolderFallsBackToABlankPage)
{
    // A file where the page folder should be: neither the folder nor the page can be made.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    ASSERT_GT(WriteTextFile(context.systemFolder + QStringLiteral("brindle"), QStringLiteral("x")),
              0);
    bool loaded = false;
    pages.SHOW_Local_Page(2, [&loaded] { loaded = true; });

    ASSERT_EQ(view.navigations.size(), 1u);
    EXPECT_FALSE(view.navigations[0].isFile);
    EXPECT_EQ(view.navigations[0].target, QStringLiteral("about:blank"));
    view.finishLoading();
    EXPECT_TRUE(loaded);
}

TEST_F(LocalPagesTest, InstallWritesMissingPagesOnlyAndTheyFillCompletely)
{
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    installLocalPages(context);

    const QString names[] = {QStringLiteral("about"), QStringLiteral("help"),
                             QStringLiteral("donate")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString installed = folder() + name + QStringLiteral(".htm");
        QFile file(installed);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QFile resource(QStringLiteral(":/pages/") + name + QStringLiteral(".htm"));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        EXPECT_EQ(bytes, resource.readAll());
        for (const char byte : bytes)
            ASSERT_EQ(byte & 0x80, 0) << "only ASCII in the page";
        EXPECT_TRUE(bytes.contains("[PROGTITLE]"));
        EXPECT_TRUE(bytes.contains("<script>"));        // each page has a script of its own
        EXPECT_TRUE(QFileInfo(installed).isWritable()); // the user may edit it

        // Shown, nothing of the placeholders remains and the menu script went in once.
        pages.SHOW_Local_Page(name == names[0] ? 0 : name == names[1] ? 2 : 1);
        const QString filled = QString::fromStdString(filledPage(name));
        for (const char *placeholder :
             {"[UPROGTITLE]", "[PROGTITLE]", "%5BPROGTITLE%5D", "[VERSION]", "%5BVERSION%5D"})
            EXPECT_FALSE(filled.contains(QLatin1String(placeholder))) << placeholder;
        EXPECT_TRUE(filled.contains(context.programName));
        EXPECT_EQ(filled.count(sampleScript), 1);
    }
    EXPECT_NE(filledPage(QStringLiteral("about")).find("v2.5 build 0042"), std::string::npos);

    // An edited page stays; a deleted one comes back.
    const QString about = folder() + QStringLiteral("about.htm");
    ASSERT_GT(WriteTextFile(about, QStringLiteral("<p>my own")), 0);
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("help.htm")));
    installLocalPages(context);
    EXPECT_EQ(ReadTextFile(about).toStdString(), "<p>my own\r\n");
    EXPECT_TRUE(FileExists(folder() + QStringLiteral("help.htm")));
}

// The help page tells where each command it names is: the right-click menu of the tree, with
// its captions as the menu shows them, or the menu bar's "Menu".
TEST_F(LocalPagesTest, TheHelpPageSaysWhereEachCommandIs)
{
    installLocalPages(context);
    const QString page = ReadTextFile(folder() + QStringLiteral("help.htm"));
    EXPECT_TRUE(page.contains(QStringLiteral("right click"), Qt::CaseInsensitive));

    const PopupMenuState popup = initialPopupMenu();
    const auto caption = [](const MenuEntry &entry) -> QString {
        return entry.caption.toHtmlEscaped();
    };
    const QString subscription = caption(popup.entries[PopupMenuState::Subscription]);
    const QString group = caption(popup.entries[PopupMenuState::Group]);
    const auto path = [](const QString &menu, const QString &entry) -> QString {
        return menu + QStringLiteral(" &gt; ") + entry;
    };
    const QString named[] = {
        path(subscription, caption(popup.subscriptionMenu[PopupMenuState::SubscriptionAdd])),
        path(subscription, caption(popup.subscriptionMenu[PopupMenuState::SubscriptionEdit])),
        path(subscription, caption(popup.subscriptionMenu[PopupMenuState::SubscriptionDelete])),
        path(subscription, caption(popup.subscriptionMenu[PopupMenuState::SubscriptionUpdate])),
        path(group, caption(popup.groupMenu[PopupMenuState::GroupAdd])),
        path(group, caption(popup.groupMenu[PopupMenuState::GroupEdit])),
        path(group, caption(popup.groupMenu[PopupMenuState::GroupDelete])),
        caption(popup.entries[PopupMenuState::MarkRead]),
        caption(popup.entries[PopupMenuState::MarkUnread]),
        caption(popup.entries[PopupMenuState::UpdateAll]),
        caption(popup.entries[PopupMenuState::ClearLog]),
        path(QStringLiteral("Menu"), QStringLiteral("Settings")),
        path(QStringLiteral("Menu"), QStringLiteral("Update ALL Subscriptions")),
        path(QStringLiteral("Menu"), QStringLiteral("Donate")),
    };
    for (const QString &command : named)
        EXPECT_TRUE(page.contains(QStringLiteral("<b>") + command + QStringLiteral("</b>")))
            << command.toStdString();
}

TEST_F(LocalPagesTest, MakerBannerReplacesTheSubscriptionTitle)
{
    pages.SHOW_Maker_Banner();

    ASSERT_EQ(panel.shown.size(), 1u);
    const TitlePanelContent &banner = panel.shown[0];
    EXPECT_TRUE(banner.showBanner);
    EXPECT_EQ(banner.title, QStringLiteral("Brindle, officially supported by Vantory..."));
    EXPECT_EQ(banner.link, QStringLiteral("http://127.0.0.1:9/space/"));
    EXPECT_EQ(banner.linkTag, QStringLiteral("EXT")); // opens in the external browser
    EXPECT_TRUE(banner.linkCaption.isEmpty());
    EXPECT_EQ(banner.backgroundColour, 0xFFFFFF);
    EXPECT_EQ(banner.titleColour, 0);
    EXPECT_EQ(banner.linkColour, 0xFF0000); // blue, as red + 256 green + 65536 blue

    QFile picture(banner.logoFile);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << banner.logoFile.toStdString();
    const QByteArray svg = picture.readAll();
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains(">Brindle<"));
}
