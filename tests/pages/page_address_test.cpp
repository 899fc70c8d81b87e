/*
 * Tests the two-way mapping between files under a home folder and brindle-page addresses. Each
 * test gets a fresh temporary home, and the fixture's write helper creates files there.
 * pageUrlForFile is checked to turn a file into an address whose host names the folder it lies in.
 * pageFileForUrl is checked to turn an address back into the file's canonical path, or into an
 * empty string when the address is refused. Refusal depends on the requesting page's origin, on
 * links, on escape sequences and on anything lying outside the custom and system folders.
 */
#include "pages/page_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

class PageAddressTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so every test starts from its own empty
    // directory, which QTemporaryDir deletes afterwards.
    QString home() const { return m_home.path(); }

    // Uses EXPECT rather than ASSERT because ASSERT macros only compile in functions returning
    // void.
    QString write(const QString &relative)
    {
        const QString path = QDir(home()).filePath(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Returns the canonical path, with links resolved, because that is the form pageFileForUrl
        // is expected to give back; Qt returns an empty string here if the file was not created.
        return QFileInfo(path).canonicalFilePath();
    }

    QTemporaryDir m_home;
};

TEST_F(PageAddressTest, EachPageHasTheOriginOfWhereItLies)
{
    const struct
    {
        QString file;
        QString address;
    } cases[] = {
        {u"custom/8F99/rss_main.htm"_s, u"brindle-page://8f99.custom/custom/8F99/rss_main.htm"_s},
        {u"custom/8F99/pics/a.gif"_s, u"brindle-page://8f99.custom/custom/8F99/pics/a.gif"_s},
        {u"custom/rss_main.htm"_s, u"brindle-page://custom/custom/rss_main.htm"_s},
        {u"system/brindle/rss_about.htm"_s,
         u"brindle-page://system/system/brindle/rss_about.htm"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString file = write(c.file);
        const QUrl url = pageUrlForFile(home(), file);
        EXPECT_EQ(url, QUrl(c.address));
        // The program opens each of them.
        EXPECT_EQ(pageFileForUrl(home(), url), file);
        // Through the encoded form, as the engine hands it back.
        EXPECT_EQ(pageFileForUrl(home(), QUrl::fromEncoded(url.toEncoded())), file);
    }
    // A folder name that cannot be an origin is not served.
    write(u"custom/a b/rss_main.htm"_s);
    // The space in "a b" cannot appear in a host name, so no address is produced.
    EXPECT_TRUE(
        pageUrlForFile(home(), QDir(home()).filePath(u"custom/a b/rss_main.htm"_s)).isEmpty());
}

// Checks which files a page may load depending on its initiator. A subscription origin reaches
// only its own folder and files directly in system. The built-in custom origin reaches only those
// system files. The system origin reaches system/brindle. A web origin reaches nothing. An empty
// initiator, meaning the program itself, may open a page only under the origin derived from its
// file.
TEST_F(PageAddressTest, APageLoadsOnlyItsOwnFolderAndTheSharedPictures)
{
    const QString ownPicture = write(u"custom/8F99/logo.png"_s);
    const QString ownFeed = write(u"custom/8F99/news.xml"_s);
    const QString otherFeed = write(u"custom/A1X/news.xml"_s);
    write(u"custom/A1X/logo.png"_s);
    const QString sharedPage = write(u"custom/rss_main.htm"_s);
    const QString shared = write(u"system/9215987X.ico"_s);
    const QString localPage = write(u"system/brindle/rss_about.htm"_s);
    const QString localPicture = write(u"system/brindle/banner.png"_s);
    // Exists only so the "a file of system" case refuses a file that is really there, not a
    // missing one.
    write(u"system/brindle/rss-links.ini"_s);
    // A link inside the own folder that leads to another subscription's folder.
    ASSERT_TRUE(QFile::link(otherFeed, QDir(home()).filePath(u"custom/8F99/other.xml"_s)));

    // Host-only addresses act as the origins of the pages making each request.
    const QUrl subscription(u"brindle-page://8f99.custom"_s);
    const QUrl builtIn(u"brindle-page://custom"_s);
    const QUrl local(u"brindle-page://system"_s);
    const QUrl web(u"http://example.org"_s);
    const struct
    {
        const char *what;
        QUrl initiator;
        QString address;
        QString served; // empty: refused
    } cases[] = {
        {"own picture", subscription, u"brindle-page://8f99.custom/custom/8F99/logo.png"_s,
         ownPicture},
        {"own feed file", subscription, u"brindle-page://8f99.custom/custom/8F99/news.xml"_s,
         ownFeed},
        {"shared picture", subscription, u"brindle-page://8f99.custom/system/9215987X.ico"_s,
         shared},
        {"other subscription's feed", subscription,
         u"brindle-page://8f99.custom/custom/A1X/news.xml"_s, QString()},
        {"other subscription's picture", subscription,
         u"brindle-page://8f99.custom/custom/A1X/logo.png"_s, QString()},
        {"through a link", subscription, u"brindle-page://8f99.custom/custom/8F99/other.xml"_s,
         QString()},
        {"another origin's address", subscription,
         u"brindle-page://a1x.custom/custom/A1X/news.xml"_s, QString()},
        {"the shared page", subscription, u"brindle-page://8f99.custom/custom/rss_main.htm"_s,
         QString()},
        {"a local page", subscription, u"brindle-page://8f99.custom/system/brindle/rss_about.htm"_s,
         QString()},
        {"a file of system", subscription,
         u"brindle-page://8f99.custom/system/brindle/rss-links.ini"_s, QString()},
        {"built-in page: a subscription's picture", builtIn,
         u"brindle-page://custom/custom/8F99/logo.png"_s, QString()},
        {"built-in page: framing itself", builtIn, u"brindle-page://custom/custom/rss_main.htm"_s,
         QString()},
        {"built-in page: shared picture", builtIn, u"brindle-page://custom/system/9215987X.ico"_s,
         shared},
        {"local page: its picture", local, u"brindle-page://system/system/brindle/banner.png"_s,
         localPicture},
        {"local page: another local page", local,
         u"brindle-page://system/system/brindle/rss_about.htm"_s, localPage},
        {"local page: a feed", local, u"brindle-page://system/custom/8F99/news.xml"_s, QString()},
        {"web page", web, u"brindle-page://8f99.custom/custom/8F99/logo.png"_s, QString()},
        {"program: the shared page", QUrl(), u"brindle-page://custom/custom/rss_main.htm"_s,
         sharedPage},
        {"program: a page under a foreign origin", QUrl(),
         u"brindle-page://system/custom/8F99/news.xml"_s, QString()},
        {"program: unknown origin", QUrl(), u"brindle-page://other/custom/8F99/news.xml"_s,
         QString()},
    };
    // Every refused case names a file that exists, so an empty result shows the rule was applied,
    // not that a file was missing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pageFileForUrl(home(), QUrl(c.address), c.initiator), c.served);
    }
}

// Covers escape routes out of the home folder: a link, percent-encoded "..", folders outside
// custom and system, bare folders, missing files and a foreign scheme.
TEST_F(PageAddressTest, NothingOutsideCustomAndSystemIsServed)
{
    QTemporaryDir outside;
    write(u"secret.htm"_s);
    write(u"other/x.htm"_s);
    write(u"custom/news/rss_main.htm"_s);
    // The link custom/escape points at a second temporary folder outside home, so a file reached
    // through it must be refused.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(home()).filePath(u"custom/escape"_s)));
    QFile secret(QDir(outside.path()).filePath(u"secret.htm"_s));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // A file outside home has no address, even though a link inside custom leads to its folder.
    EXPECT_TRUE(pageUrlForFile(home(), secret.fileName()).isEmpty());
    EXPECT_TRUE(pageUrlForFile(home(), QDir(home()).filePath(u"secret.htm"_s)).isEmpty());
    // %2F and %2E%2E must not be decoded into working ".." steps. Addresses naming a folder, the
    // root or a missing file give no file either.
    for (const QString &address : {
             u"brindle-page://news.custom/custom/..%2Fsecret.htm"_s,
             u"brindle-page://news.custom/custom/news/..%2F..%2Fsecret.htm"_s,
             u"brindle-page://news.custom/custom/news/%2E%2E/%2E%2E/other/x.htm"_s,
             u"brindle-page://news.custom/other/x.htm"_s,
             u"brindle-page://escape.custom/custom/escape/secret.htm"_s,
             u"brindle-page://news.custom/custom/news"_s,
             u"brindle-page://news.custom/custom"_s,
             u"brindle-page://news.custom/"_s,
             u"brindle-page://news.custom/custom/news/none.htm"_s,
             u"other-scheme://news.custom/custom/news/rss_main.htm"_s,
         }) {
        EXPECT_TRUE(pageFileForUrl(home(), QUrl(address)).isEmpty()) << address.toStdString();
    }
}

} // namespace
} // namespace brindle
