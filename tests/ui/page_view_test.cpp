/*
 * Tests for PageViewWidget and the page-scheme functions. They cover how files under the home
 * folder's custom and system subfolders map to brindle-page addresses and back, and what a feed
 * page may run or fetch compared with a local page or a web page. They also cover refused
 * navigations, clicked links, history, stop, and when a navigation's continuation runs. Each test
 * gets a fresh home folder holding custom/news and system/brindle, a separate outside folder, and
 * a local HTTP server; server hit counts show whether the engine fetched something. Every wait
 * spins the event loop with QTest::qWaitFor, up to kDeadline.
 */
#include "support/http_test_server.h"
#include "ui/feed_request_filter.h"
#include "ui/page_scheme.h"
#include "ui/page_view_widget.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// QtWebEngine is slow to start on a small machine; every wait ends at this deadline at the latest.
constexpr int kDeadline = 30000;

// Every test builds a PageViewWidget on home(); m_outside stands for the rest of the disk, which
// no page may reach.
class PageViewTest : public ::testing::Test
{
protected:
    // An ASSERT failure here ends the test before its body runs, so no test body starts without
    // both folders and a listening server.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_outside.isValid());
        // Files can only be written into folders that exist, so the two folder shapes the scheme
        // knows are made up front; tests add custom/other or other when they need them.
        ASSERT_TRUE(QDir(home()).mkpath(u"custom/news"_s));
        ASSERT_TRUE(QDir(home()).mkpath(u"system/brindle"_s));
        ASSERT_TRUE(m_server.listen());
    }

    QString home() const { return m_home.path(); }
    QString outside() const { return m_outside.path(); }
    // Returned as UTF-8 bytes so the address can be concatenated straight into QByteArray markup.
    QByteArray server(const QString &path) const { return m_server.url(path).toUtf8(); }

    // Writes a file below the folder and returns its path.
    static QString write(const QString &folder, const QString &relative, const QByteArray &content)
    {
        // No folders are created here; if a subfolder is missing, open fails and EXPECT records
        // it, but the path is still returned and the test goes on.
        const QString path = QDir(folder).filePath(relative);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
        return path;
    }

    // Fills the picture with one colour at a chosen size, so a page script reading naturalWidth
    // can tell which file loaded (7 means logo.png, 6 means shared.png) and 0 means none did.
    static void writePicture(const QString &path, int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(path, "PNG"));
    }

    // Navigates to a page file and waits for its continuation.
    static void showFile(PageViewWidget &view, const QString &path, PageTrust trust)
    {
        // The continuation counts by reference; ASSERT_TRUE in this helper only returns from the
        // helper, so the calling test continues after a timeout.
        int calls = 0;
        view.navigateToFile(path, trust, [&calls] { ++calls; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, kDeadline));
        // This checks the count only at the moment the wait ends; a later duplicate call is caught
        // by tests that check again after another navigation.
        EXPECT_EQ(calls, 1);
    }

    // Runs a script in the page's own script world, which runs even where the page's script is
    // switched off, and returns its result.
    static QVariant evaluate(QWebEnginePage *page, const QString &script)
    {
        // An optional tells "no answer yet" apart from an answer that is itself an invalid
        // QVariant, such as a script returning undefined.
        std::optional<QVariant> result;
        // The result comes back asynchronously through the callback, so it is only set while
        // qWaitFor spins the event loop.
        page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                            [&result](const QVariant &value) { result = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kDeadline));
        // After a timeout an empty QVariant comes back, which compares unequal to any expected
        // number.
        return result.value_or(QVariant());
    }

    // Each recorded signal's first argument is compared as a QUrl, not as text, so differences in
    // how the address is spelled do not matter.
    static bool refused(const QSignalSpy &spy, const QString &url)
    {
        for (const QList<QVariant> &arguments : spy) {
            if (arguments.at(0).toUrl() == QUrl(url))
                return true;
        }
        return false;
    }

    // Both QTemporaryDir folders are removed when the fixture is destroyed, so every test starts
    // empty.
    QTemporaryDir m_home;
    QTemporaryDir m_outside;
    test::HttpTestServer m_server;
};

// Only existing files that resolve inside custom or system get an address, and only such addresses
// give back a file.
TEST_F(PageViewTest, AddressesMapToFilesInsideCustomAndSystemOnly)
{
    const QString page = write(home(), u"custom/news/rss_main.htm"_s, "page");
    const QString odd = write(home(), u"custom/news/a b#c?%\u00e9.htm"_s, "odd");
    const QString about = write(home(), u"system/brindle/rss_about.htm"_s, "about");
    const QString secret = write(outside(), u"secret.htm"_s, "secret");
    write(home(), u"secret.htm"_s, "beside the folders");
    ASSERT_TRUE(QDir(home()).mkpath(u"other"_s));
    write(home(), u"other/x.htm"_s, "another folder");
    // One link to a file and one to a whole folder, both placed inside custom but pointing
    // outside.
    ASSERT_TRUE(QFile::link(secret, QDir(home()).filePath(u"custom/news/link.htm"_s)));
    ASSERT_TRUE(QFile::link(outside(), QDir(home()).filePath(u"custom/escape"_s)));

    // The host is named after the subfolder, so custom/news gives news.custom and system gives
    // system, and the path repeats the file's place below home.
    const QUrl pageUrl = pageUrlForFile(home(), page);
    EXPECT_EQ(pageUrl, QUrl(u"brindle-page://news.custom/custom/news/rss_main.htm"_s));
    // The file comes back canonical, so comparing with canonicalFilePath holds even where the
    // temporary folder itself lies behind a link.
    EXPECT_EQ(pageFileForUrl(home(), pageUrl), QFileInfo(page).canonicalFilePath());
    const QUrl aboutUrl = pageUrlForFile(home(), about);
    EXPECT_EQ(aboutUrl, QUrl(u"brindle-page://system/system/brindle/rss_about.htm"_s));
    EXPECT_EQ(pageFileForUrl(home(), aboutUrl), QFileInfo(about).canonicalFilePath());
    // Through its encoded form, as the engine hands it back.
    const QUrl oddUrl = pageUrlForFile(home(), odd);
    ASSERT_FALSE(oddUrl.isEmpty());
    // The name holds a space, '#', '?', '%' and a non-ASCII letter, and each must survive being
    // percent-encoded and decoded again.
    EXPECT_EQ(pageFileForUrl(home(), QUrl::fromEncoded(oddUrl.toEncoded())),
              QFileInfo(odd).canonicalFilePath());

    // Empty for a file outside home, a file directly in home, a link resolving outside, and a file
    // that does not exist.
    EXPECT_TRUE(pageUrlForFile(home(), secret).isEmpty());
    EXPECT_TRUE(pageUrlForFile(home(), QDir(home()).filePath(u"secret.htm"_s)).isEmpty());
    EXPECT_TRUE(pageUrlForFile(home(), QDir(home()).filePath(u"custom/news/link.htm"_s)).isEmpty());
    EXPECT_TRUE(pageUrlForFile(home(), QDir(home()).filePath(u"custom/news/none.htm"_s)).isEmpty());

    // Each of these must map to no file: an encoded "/" hiding "..", encoded dots, a host naming
    // no folder, a link, a linked folder, a folder itself, a missing file, and a plain file:
    // address.
    for (const QString &address : {
             u"brindle-page://news.custom/custom/..%2Fsecret.htm"_s,
             u"brindle-page://news.custom/custom/news/..%2F..%2Fsecret.htm"_s,
             u"brindle-page://news.custom/custom/news/%2E%2E/%2E%2E/other/x.htm"_s,
             u"brindle-page://other/x.htm"_s,
             u"brindle-page://news.custom/custom/news/link.htm"_s,
             u"brindle-page://escape.custom/custom/escape/secret.htm"_s,
             u"brindle-page://news.custom/custom/news"_s,
             u"brindle-page://news.custom/custom/news/none.htm"_s,
             QUrl::fromLocalFile(page).toString(),
         }) {
        EXPECT_TRUE(pageFileForUrl(home(), QUrl(address)).isEmpty()) << address.toStdString();
    }
}

TEST_F(PageViewTest, FeedPageRunsNoScriptAndReachesNoFileOutsideTheFolders)
{
    // Each picture gets its own size so naturalWidth shows which one loaded.
    writePicture(QDir(home()).filePath(u"custom/news/logo.png"_s), 7, 5);
    writePicture(QDir(outside()).filePath(u"picture.png"_s), 9, 9);
    ASSERT_TRUE(QDir(home()).mkpath(u"custom/other"_s));
    writePicture(QDir(home()).filePath(u"custom/other/logo.png"_s), 8, 8);
    writePicture(QDir(home()).filePath(u"system/shared.png"_s), 6, 6);
    // Each file that must stay out of reach would, once shown, fetch a picture from the server.
    const QString fileSecret =
        write(outside(), u"secret.html"_s, "<img src=\"" + server(u"/leak-file"_s) + "\">");
    write(home(), u"secret.html"_s, "<img src=\"" + server(u"/leak-scheme"_s) + "\">");
    const QString linked =
        write(outside(), u"linked.html"_s, "<img src=\"" + server(u"/leak-link"_s) + "\">");
    ASSERT_TRUE(QFile::link(linked, QDir(home()).filePath(u"custom/news/link.html"_s)));
    m_server.route(u"/frame.html"_s, test::HttpTestServer::ok("<p>frame</p>", "text/html"));
    // The body is empty; only the hit count is checked, not whether the picture decodes.
    m_server.route(u"/remote.png"_s, test::HttpTestServer::ok("", "image/png"));

    // The script would both change the title and hit /script, so an unchanged title together with
    // zero hits shows it never ran.
    const QString page =
        write(home(), u"custom/news/rss_main.htm"_s,
              "<html><head><title>feed page</title></head><body><p>item</p>"
              "<script>document.title = 'script ran'; new Image().src = '" +
                  server(u"/script"_s) +
                  "';</script>"
                  "<img id=\"logo\" src=\"logo.png\">"
                  "<img id=\"other\" src=\"../other/logo.png\">"
                  "<img id=\"shared\" src=\"../../system/shared.png\">"
                  "<img id=\"remote\" src=\"" +
                  server(u"/remote.png"_s) +
                  "\">"
                  "<img id=\"outside\" src=\"" +
                  QUrl::fromLocalFile(QDir(outside()).filePath(u"picture.png"_s)).toEncoded() +
                  "\">"
                  "<iframe src=\"" +
                  QUrl::fromLocalFile(fileSecret).toEncoded() +
                  "\"></iframe>"
                  "<iframe src=\"brindle-page://news.custom/custom/..%2Fsecret.html\"></iframe>"
                  "<iframe src=\"link.html\"></iframe>"
                  "<iframe src=\"" +
                  server(u"/frame.html"_s) + "\"></iframe></body></html>");

    PageViewWidget view(home());
    showFile(view, page, PageTrust::FeedPage);

    // The view reports the brindle-page address, not the file path it was given.
    EXPECT_EQ(view.currentUrl(), pageUrlForFile(home(), page));
    EXPECT_EQ(view.currentPage()->title(), u"feed page"_s);
    EXPECT_EQ(m_server.hits(u"/script"_s), 0);
    // Pictures beside the page and on the web load (web frames never do)...
    EXPECT_EQ(evaluate(view.currentPage(), u"document.getElementById('logo').naturalWidth"_s),
              QVariant(7));
    EXPECT_EQ(evaluate(view.currentPage(), u"document.getElementById('shared').naturalWidth"_s),
              QVariant(6));
    // Exactly one hit: the remote picture loads once, with no repeat.
    EXPECT_EQ(m_server.hits(u"/remote.png"_s), 1);
    EXPECT_EQ(m_server.hits(u"/frame.html"_s), 0);
    // ...but nothing else on the disk: not another subscription's folder, not by file://, not
    // by "..", not through a link.
    EXPECT_EQ(evaluate(view.currentPage(), u"document.getElementById('other').naturalWidth"_s),
              QVariant(0));
    EXPECT_EQ(evaluate(view.currentPage(), u"document.getElementById('outside').naturalWidth"_s),
              QVariant(0));
    EXPECT_EQ(m_server.hits(u"/leak-file"_s), 0);
    EXPECT_EQ(m_server.hits(u"/leak-scheme"_s), 0);
    // A zero count for each leak route shows that none of the file:, "..", or link frames loaded.
    EXPECT_EQ(m_server.hits(u"/leak-link"_s), 0);
}

namespace {

// A hostile item's ways of making a feed page fetch from another host, each under a path of its
// own. The pictures among them load while "Show pictures from the web" is on; nothing else ever.
struct Vector
{
    // Path on the second host that this way of fetching asks for.
    const char *path;
    // True when the fetch is a picture, which loads only while web pictures are shown; otherwise
    // it must never reach the host.
    bool picture;
    const char *markup; // %1 stands for the address of the path
};
// The "/base/" entry redirects a relative picture, so what is fetched is /base/relative.png rather
// than the listed path.
const Vector kVectors[] = {
    {"/img.png", true, "<img src=\"%1\">"},
    {"/srcset.png", true, "<img srcset=\"%1 1x\">"},
    {"/picture.png", true, "<picture><source srcset=\"%1\"><img alt=\"p\"></picture>"},
    {"/input.png", true, "<input type=\"image\" src=\"%1\">"},
    {"/svg.png", true,
     "<svg width=\"9\" height=\"9\"><image href=\"%1\" width=\"9\" "
     "height=\"9\"/></svg>"},
    {"/background.png", true, "<table background=\"%1\"><tr><td>t</td></tr></table>"},
    {"/inline-url.png", true, "<div style=\"background-image:url(%1)\">d</div>"},
    {"/poster.png", true, "<video poster=\"%1\" width=\"9\" height=\"9\"></video>"},
    {"/noscript.png", true, "<noscript><img src=\"%1\"></noscript>"},
    {"/import.css", false, "<style>@import url(%1);</style>"},
    {"/font.woff", false,
     "<style>@font-face{font-family:f;src:url(%1)}</style>"
     "<p style=\"font-family:f\">font</p>"},
    {"/stylesheet.css", false, "<link rel=\"stylesheet\" href=\"%1\">"},
    {"/prefetch.html", false, "<link rel=\"prefetch\" href=\"%1\">"},
    {"/preload.css", false, "<link rel=\"preload\" as=\"style\" href=\"%1\">"},
    {"/icon.ico", false, "<link rel=\"icon\" href=\"%1\">"},
    {"/iframe.html", false, "<iframe src=\"%1\"></iframe>"},
    {"/srcdoc.css", false, "<iframe srcdoc=\"<link rel=stylesheet href=%1><p>s</p>\"></iframe>"},
    {"/object.html", false, "<object data=\"%1\" type=\"text/html\"></object>"},
    {"/embed.html", false, "<embed src=\"%1\" type=\"text/html\">"},
    {"/video.webm", false, "<video src=\"%1\" preload=\"auto\"></video>"},
    {"/audio.ogg", false, "<audio src=\"%1\" preload=\"auto\"></audio>"},
    {"/source.webm", false, "<video preload=\"auto\"><source src=\"%1\"></video>"},
    {"/track.vtt", false,
     "<video preload=\"auto\" src=\"data:,\"><track default src=\"%1\">"
     "</video>"},
    {"/list-style.png", true, "<ul style=\"list-style-image:url(%1)\"><li>l</li></ul>"},
    {"/preconnect", false, "<link rel=\"preconnect\" href=\"%1\">"},
    {"/base/", true, "<base href=\"%1\"><img src=\"relative.png\">"},
};

} // namespace

// Pictures reach the other host only while web pictures are shown; every other way of fetching is
// refused before any connection is made.
TEST_F(PageViewTest, FeedPageTellsNoOtherHostUnlessPicturesAreOn)
{
    // The second host: another loopback address.
    test::HttpTestServer other;
    // A second loopback address makes this server a host other than m_server.
    ASSERT_TRUE(other.listen(u"127.0.0.2"_s));
    // A real 4x4 PNG is served so picture entries decode; other entries just get "x" as plain
    // text.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    picture.save(&buffer, "PNG");
    QByteArray body;
    // The body gets one line per entry, with %1 replaced by the second host's address for that
    // entry's path.
    for (const Vector &vector : kVectors) {
        const QString path = QString::fromLatin1(vector.path);
        other.route(path, test::HttpTestServer::ok(vector.picture ? png : "x",
                                                   vector.picture ? "image/png" : "text/plain"));
        body += QString::fromLatin1(vector.markup).arg(other.url(path)).toUtf8() + '\n';
    }
    other.route(u"/base/relative.png"_s, test::HttpTestServer::ok(png, "image/png"));
    const QString page =
        write(home(), u"custom/news/rss_main.htm"_s,
              "<html><head><title>feed page</title></head><body>" + body + "</body></html>");

    QStringList pictures;
    QStringList others; // the ones the engine asks for at all
    for (const Vector &vector : kVectors) {
        const QString path = QString::fromLatin1(vector.path);
        // For "/base/" the expected request is "/base/relative.png", as the base element redirects
        // the relative src.
        if (vector.picture)
            pictures << (path.endsWith(u'/') ? path + u"relative.png"_s : path);
        else if (!QStringList{u"/icon.ico"_s, u"/track.vtt"_s, u"/preconnect"_s}.contains(path))
            others << path;
    }
    // True when every wanted path is among the seen ones; an empty wanted list counts as true.
    const auto allIn = [](const QStringList &wanted, const QStringList &seen) {
        return std::all_of(wanted.begin(), wanted.end(),
                           [&seen](const QString &path) { return seen.contains(path); });
    };

    PageViewWidget view(home());
    QStringList refused;
    // Only the path of each refused request is kept, so it can be compared with the second host's
    // request paths.
    QObject::connect(view.feedRequestFilter(), &FeedRequestFilter::requestRefused,
                     [&refused](const QUrl &url) { refused << url.path(); });
    ASSERT_TRUE(view.webPicturesShown());
    // Pictures on (the default): the pictures come from the other host, nothing else does.
    showFile(view, page, PageTrust::FeedPage);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return allIn(pictures, other.requests()) && allIn(others, refused); }, kDeadline))
        << other.requests().join(u' ').toStdString() << " / " << refused.join(u' ').toStdString();
    QStringList requested = other.requests();
    requested.sort();
    pictures.sort();
    // Sorting both lists makes this an exact match: an extra request, or the same picture fetched
    // twice, would fail it.
    EXPECT_EQ(requested, pictures);
    // Not even a connection made ahead of time.
    EXPECT_EQ(other.connections(), pictures.size());

    // Pictures off: the other host hears nothing at all.
    refused.clear();
    // Turning pictures off makes each picture request show up as refused too; the wait depends on
    // that.
    view.setWebPicturesShown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allIn(pictures, refused) && allIn(others, refused); },
                                kDeadline))
        << refused.join(u' ').toStdString();
    // The count is unchanged from before, so no new connection was made with pictures off.
    EXPECT_EQ(other.connections(), pictures.size());

    // A web page is no feed page: the same markup from the web loads as in any browser.
    m_server.route(u"/web.html"_s,
                   test::HttpTestServer::ok("<html><body>" + body + "</body></html>", "text/html"));
    // An empty continuation is passed; nothing here waits on it.
    view.navigateToAddress(m_server.url(u"/web.html"_s), {});
    // Only the non-picture paths are awaited; reaching the second host at all shows a web page
    // gets no feed-page filtering.
    EXPECT_TRUE(QTest::qWaitFor([&] { return allIn(others, other.requests()); }, kDeadline))
        << other.requests().join(u' ').toStdString();
}

TEST_F(PageViewTest, FeedPageCannotRefreshOrPostAway)
{
    const QString refreshed = m_server.url(u"/refreshed"_s);
    const QString posted = m_server.url(u"/posted"_s);
    m_server.route(u"/refreshed"_s, test::HttpTestServer::ok("<p>away</p>", "text/html"));
    m_server.route(u"/posted"_s, test::HttpTestServer::ok("<p>away</p>", "text/html"));
    const QString page =
        write(home(), u"custom/news/rss_main.htm"_s,
              "<html><head><title>feed page</title><meta http-equiv=\"refresh\" content=\"0; url=" +
                  refreshed.toUtf8() + "\"></head><body><form method=\"post\" action=\"" +
                  posted.toUtf8() + "\"><input name=\"q\" value=\"1\"></form></body></html>");

    PageViewWidget view(home());
    QSignalSpy refusals(&view, &PageViewWidget::navigationRefused);
    showFile(view, page, PageTrust::FeedPage);

    // The refresh fires on its own; the form is submitted only after that, from the application
    // world, since the page's own script is off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused(refusals, refreshed); }, kDeadline));
    evaluate(view.currentPage(), u"document.forms[0].submit()"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused(refusals, posted); }, kDeadline));

    // Zero hits shows the refusal came before any request, and the view still shows the feed page
    // with its own title.
    EXPECT_EQ(m_server.hits(u"/refreshed"_s), 0);
    EXPECT_EQ(m_server.hits(u"/posted"_s), 0);
    EXPECT_EQ(view.currentUrl(), pageUrlForFile(home(), page));
    EXPECT_EQ(view.currentPage()->title(), u"feed page"_s);
}

// A local page keeps its script: the title changes and window.close() surfaces as
// windowCloseRequested.
TEST_F(PageViewTest, LocalPageRunsItsScript)
{
    const QString page = write(home(), u"system/brindle/rss_about.htm"_s,
                               "<html><head><title>about</title><script>"
                               "document.title = 'script ran';"
                               "window.addEventListener('load', function () { window.close(); });"
                               "</script></head><body>about</body></html>");

    PageViewWidget view(home());
    QSignalSpy closeRequests(&view, &PageViewWidget::windowCloseRequested);
    showFile(view, page, PageTrust::LocalPage);

    EXPECT_EQ(view.currentPage()->title(), u"script ran"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closeRequests.count() > 0; }, kDeadline));
    // Asking to close the window does not navigate the view away.
    EXPECT_EQ(view.currentUrl(), pageUrlForFile(home(), page));
}

// The web page would frame beacon.html; a hit on /leak-from-web would mean a web page reached a
// brindle-page file.
TEST_F(PageViewTest, ClickedLinkOpensAsWebPageOrIsHandedOver)
{
    const QString webUrl = m_server.url(u"/web.html"_s);
    write(home(), u"custom/news/beacon.html"_s,
          "<img src=\"" + server(u"/leak-from-web"_s) + "\">");
    m_server.route(
        u"/web.html"_s,
        test::HttpTestServer::ok(
            "<html><head><title>web</title></head><body>"
            "<script>document.title = 'web script ran';</script>"
            "<iframe src=\"brindle-page://news.custom/custom/news/beacon.html\"></iframe>"
            "</body></html>",
            "text/html"));
    // The link covers the whole page, so a click anywhere follows it.
    const QString page =
        write(home(), u"custom/news/rss_main.htm"_s,
              "<html><head><title>feed page</title><style>a { position: absolute; left: 0; top: 0;"
              " width: 100%; height: 100%; }</style></head><body><a href=\"" +
                  webUrl.toUtf8() +
                  "\">link</a><script>document.title = 'script ran';</script></body></html>");

    PageViewWidget view(home());
    // The view must be shown and exposed before a click can reach the widget the engine draws
    // into.
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    showFile(view, page, PageTrust::FeedPage);
    ASSERT_EQ(view.currentPage()->title(), u"feed page"_s);

    QSignalSpy finished(&view, &PageViewWidget::loadFinished);
    // The focus proxy exists only once the engine has made its drawing widget, and the click goes
    // to that widget; (100, 100) lies inside the 400x300 link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.view()->focusProxy() != nullptr; }, kDeadline));
    QTest::mouseClick(view.view()->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
    // Waiting for loadFinished as well lets the title check below see the finished web page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.currentUrl() == QUrl(webUrl) && finished.count() > 0; }, kDeadline));
    EXPECT_EQ(view.currentPage()->title(), u"web script ran"_s);
    // The web page cannot frame our pages.
    EXPECT_EQ(m_server.hits(u"/leak-from-web"_s), 0);

    // Back on the feed page its script is off again; with the external browser chosen a click
    // hands the address over and the view stays.
    view.setOpenLinksExternally(true);
    showFile(view, page, PageTrust::FeedPage);
    EXPECT_EQ(view.currentPage()->title(), u"feed page"_s);
    QSignalSpy handedOver(&view, &PageViewWidget::externalLinkRequested);
    QTest::mouseClick(view.view()->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOver.count() > 0; }, kDeadline));
    EXPECT_EQ(handedOver.count(), 1);
    EXPECT_EQ(handedOver.at(0).at(0).toUrl(), QUrl(webUrl));
    // Still one hit, from the first visit: handing the address to the external browser makes no
    // fetch of its own.
    EXPECT_EQ(m_server.hits(u"/web.html"_s), 1);
    EXPECT_EQ(view.currentUrl(), pageUrlForFile(home(), page));
}

TEST_F(PageViewTest, BackLeadsFromAClickedLinkToItsPageAndForwardAgain)
{
    const QString webUrl = m_server.url(u"/web.html"_s);
    m_server.route(
        u"/web.html"_s,
        test::HttpTestServer::ok("<html><head><title>web</title></head></html>", "text/html"));
    const QString page =
        write(home(), u"custom/news/rss_main.htm"_s,
              "<html><head><title>feed page</title><style>a { position: absolute; left: 0; top: 0;"
              " width: 100%; height: 100%; }</style></head><body><a href=\"" +
                  webUrl.toUtf8() + "\">link</a></body></html>");
    PageViewWidget view(home());
    view.resize(400, 300);
    view.show();
    // Alt+Left, Alt+Right, and the mouse's back button are each checked against the history kept
    // by goBack and goForward.
    view.activateWindow();
    // The keys act in an active window only; a display without a window manager may not
    // activate one, and then the moves are asked for directly.
    const bool active = QTest::qWaitForWindowActive(&view, 5000);
    // The member pointer calls the same move the key would trigger when the key cannot be
    // delivered.
    const auto press = [&](Qt::Key key, void (PageViewWidget::*move)()) {
        if (active)
            QTest::keyClick(view.view()->focusProxy(), key, Qt::AltModifier);
        else
            (view.*move)();
    };
    showFile(view, page, PageTrust::FeedPage);
    // Nothing to go back to yet: the page stays.
    view.goBack();
    EXPECT_EQ(view.currentUrl(), pageUrlForFile(home(), page));

    ASSERT_TRUE(QTest::qWaitFor([&] { return view.view()->focusProxy() != nullptr; }, kDeadline));
    QWidget *surface = view.view()->focusProxy();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentUrl() == QUrl(webUrl); }, kDeadline));

    // Alt+Left returns to the feed page, Alt+Right follows the link again.
    press(Qt::Key_Left, &PageViewWidget::goBack);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentUrl() == pageUrlForFile(home(), page); },
                                kDeadline));
    EXPECT_EQ(view.currentPage()->title(), u"feed page"_s);
    press(Qt::Key_Right, &PageViewWidget::goForward);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.currentUrl() == QUrl(webUrl) && view.currentPage()->title() == u"web"; },
        kDeadline));

    // The mouse's back button does what Alt+Left does.
    QTest::mousePress(view.view()->focusProxy(), Qt::BackButton, {}, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentUrl() == pageUrlForFile(home(), page); },
                                kDeadline));

    // A page the program shows ends the trail: forward leads nowhere then.
    showFile(view, page, PageTrust::FeedPage);
    view.goForward();
    EXPECT_EQ(view.currentUrl(), pageUrlForFile(home(), page));
}

TEST_F(PageViewTest, ContinuationRunsOnceAndIsDroppedWhenReplaced)
{
    // The picture takes a minute, so the first page is still loading when it is replaced.
    m_server.route(u"/slow.png"_s, test::HttpTestServer::slow(QByteArray(60, 'x'), 1,
                                                              std::chrono::milliseconds(1000)));
    const QString first = write(home(), u"custom/news/first.htm"_s,
                                "<title>first</title><img src=\"" + server(u"/slow.png"_s) + "\">");
    const QString second = write(home(), u"custom/news/second.htm"_s, "<title>second</title>");
    const QString third = write(home(), u"custom/news/third.htm"_s, "<title>third</title>");

    PageViewWidget view(home());
    int firstCalls = 0;
    int secondCalls = 0;
    QString titleAtSecond;
    view.navigateToFile(first, PageTrust::FeedPage, [&] { ++firstCalls; });
    // Waiting for the first hit makes sure the first load is in flight before it is replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.hits(u"/slow.png"_s) > 0; }, kDeadline));
    view.navigateToFile(second, PageTrust::FeedPage, [&] {
        ++secondCalls;
        // The title is read inside the continuation, showing it runs only once the second page has
        // loaded.
        titleAtSecond = view.currentPage()->title();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondCalls > 0; }, kDeadline));
    EXPECT_EQ(titleAtSecond, u"second"_s);

    // A third navigation gives a late call for either of the others time to show.
    showFile(view, third, PageTrust::FeedPage);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(view.currentPage()->title(), u"third"_s);
}

TEST_F(PageViewTest, StopEndsTheLoadAndRunsTheContinuation)
{
    m_server.route(u"/slow.png"_s, test::HttpTestServer::slow(QByteArray(60, 'x'), 1,
                                                              std::chrono::milliseconds(1000)));
    const QString slow = write(home(), u"custom/news/slow.htm"_s,
                               "<title>slow</title><img src=\"" + server(u"/slow.png"_s) + "\">");
    const QString next = write(home(), u"custom/news/next.htm"_s, "<title>next</title>");

    PageViewWidget view(home());
    QSignalSpy finished(&view, &PageViewWidget::loadFinished);
    int calls = 0;
    view.navigateToFile(slow, PageTrust::FeedPage, [&] { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.hits(u"/slow.png"_s) > 0; }, kDeadline));
    ASSERT_EQ(calls, 0);
    // Stop is called while the picture is still pending.
    view.stop();
    // Well before the picture could have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0 && finished.count() > 0; }, 20000));
    // The first loadFinished argument is false, marking the load as not completed.
    EXPECT_FALSE(finished.at(0).at(0).toBool());

    // A new navigation gives a second call for the stopped load a chance to show; the count must
    // stay 1.
    showFile(view, next, PageTrust::FeedPage);
    EXPECT_EQ(calls, 1);
}

TEST_F(PageViewTest, RefusedAddressesEndAsNavigationErrors)
{
    const QString secret = write(outside(), u"secret.htm"_s, "secret");
    PageViewWidget view(home());
    QSignalSpy errors(&view, &PageViewWidget::navigationError);

    int calls = 0;
    // Three navigations in a row with no waiting: a file: address, a javascript: address, and a
    // file outside the folders.
    view.navigateToAddress(u"file:///etc/passwd"_s, [&] { ++calls; });
    view.navigateToAddress(u"javascript:document.title='x'"_s, [&] { ++calls; });
    view.navigateToFile(secret, PageTrust::FeedPage, [&] { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() >= 3; }, kDeadline));
    // Each navigation replaced the one before, so only the last continuation runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, kDeadline));
    EXPECT_EQ(calls, 1);
    // All three errors arrive, in order, each carrying the address that was asked for; a file path
    // is reported as its file: URL.
    ASSERT_EQ(errors.count(), 3);
    EXPECT_EQ(errors.at(0).at(0).toUrl(), QUrl(u"file:///etc/passwd"_s));
    EXPECT_EQ(errors.at(2).at(0).toUrl(), QUrl::fromLocalFile(secret));
    // None of the three left the view on a file: address.
    EXPECT_NE(view.currentUrl().scheme(), u"file"_s);
}

TEST_F(PageViewTest, FailedLoadIsANavigationError)
{
    // Listening and then closing gives an address on which nothing answers.
    test::HttpTestServer closed;
    ASSERT_TRUE(closed.listen());
    const QString address = closed.url(u"/gone.html"_s);
    closed.close();

    PageViewWidget view(home());
    QSignalSpy errors(&view, &PageViewWidget::navigationError);
    int calls = 0;
    view.navigateToAddress(address, [&] { ++calls; });
    // The continuation runs even when the load fails, and only once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, kDeadline));
    EXPECT_EQ(calls, 1);
    ASSERT_GE(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toUrl(), QUrl(address));
    // The error's second argument carries a non-empty message.
    EXPECT_FALSE(errors.at(0).at(1).toString().isEmpty());
}

} // namespace
