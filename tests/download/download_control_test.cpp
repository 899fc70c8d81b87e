/*
 * Tests bkDLControl against a local HTTP test server that writes into a temporary folder, and
 * tests the file-name rule and adoptDownloadedFeed on their own. record() turns every signal into
 * a line of an EventLog and keeps state as it was at error and completion time. The fixture's
 * download() starts a transfer and runs the event loop through waitUntil() until a new "complete"
 * line appears. drain() then runs a short probe download and puts the log back, so any event that
 * arrives late from the earlier transfer would already be in the log when a test compares it.
 */
#include "download/download_control.h"

#include "core/desktop_hooks.h"
#include "core/file_helpers.h"
#include "platform/url_download_service.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::HttpTestServer;

// The byte count of this body is the size every successful case expects in "size" and "complete".
const QByteArray feedBody = "<?xml version=\"1.0\"?><rss><channel><title>T</title></channel></rss>";

// Collects each critical() call, so a test can check that one box was shown with its title and
// text, or that none was.
class RecordingMessageBox : public MessageBoxSink
{
public:
    void critical(const QString &title, const QString &text) override
    {
        shown.push_back({title, text});
    }
    std::vector<std::pair<QString, QString>> shown;
};

// What a control raised, one line per event, a run of DLProgress written once.
struct EventLog
{
    QStringList lines;
    // Starts true so that a false value proves the error handler ran while the control was idle.
    bool activeAtError = true;
    bool activeAtComplete = false;
    // Starts true so that a false value proves BeginDownload was tried inside DLComplete and
    // refused.
    bool beginDuringComplete = true;
    QByteArray fileAtComplete;
    // Starts at -1 so that the first progress event can never count as a decrease.
    float lastFraction = -1;
    qint32 lastBytesRead = -1;
    qint32 lastTotal = 0;
    bool bytesReadDecreased = false;

    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Every connection is owned by context, so the lambdas stop firing once context is destroyed; log
// must stay alive at least that long.
void record(bkDLControl *control, EventLog *log, QObject *context)
{
    QObject::connect(control, &bkDLControl::DLConnected, context,
                     [log](const QString &address) { log->lines << u"connected "_s + address; });
    QObject::connect(control, &bkDLControl::DLRedirect, context,
                     [log](const QString &url) { log->lines << u"redirect "_s + url; });
    QObject::connect(control, &bkDLControl::DLMIMEType, context,
                     [log](const QString &type) { log->lines << u"mime "_s + type; });
    QObject::connect(control, &bkDLControl::DLCacheFile, context,
                     [log](const QString &file) { log->lines << u"cache "_s + file; });
    QObject::connect(control, &bkDLControl::DLFileSize, context,
                     [log](qint32 bytes) { log->lines << u"size "_s + QString::number(bytes); });
    QObject::connect(control, &bkDLControl::DLBeginDownload, context,
                     [log] { log->lines << u"begin"_s; });
    QObject::connect(control, &bkDLControl::DLProgress, context,
                     [log](float fraction, qint32 bytesRead, qint32 total) {
                         // A run of progress events gives a single line, so the expected sequences
                         // do not depend on how the body was split into pieces.
                         if (log->lines.isEmpty() || log->lines.back() != u"progress")
                             log->lines << u"progress"_s;
                         // The |= keeps the flag set once any event reported fewer bytes than the
                         // event before it.
                         log->bytesReadDecreased |= bytesRead < log->lastBytesRead;
                         log->lastFraction = fraction;
                         log->lastBytesRead = bytesRead;
                         log->lastTotal = total;
                     });
    QObject::connect(control, &bkDLControl::DLCanceled, context,
                     [log] { log->lines << u"canceled"_s; });
    QObject::connect(control, &bkDLControl::DLError, context,
                     [control, log](qint32 e, const QString &text) {
                         // Records whether the control still counted as busy when it raised the
                         // error.
                         log->activeAtError = control->DownloadActive();
                         log->lines << u"error "_s + QString::number(e) + u' ' + text;
                     });
    QObject::connect(control, &bkDLControl::DLComplete, context, [control, log](qint32 bytes) {
        log->lines << u"complete "_s + QString::number(bytes);
        log->activeAtComplete = control->DownloadActive();
        // A restart is tried only after a successful transfer; failures complete with 0 and skip
        // it.
        if (bytes > 0)
            log->beginDuringComplete = control->BeginDownload();
        QFile file(control->SaveFileName());
        // The file is read while DLComplete runs; an empty array means it could not be opened.
        log->fileAtComplete = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    });
}

class DownloadControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + u"/site"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
        // The probe answers with five bytes, which is why drain() expects "complete 5".
        server.route(u"/probe.xml"_s, HttpTestServer::ok("probe"));
        record(&control, &log, &context);
    }

    // Runs the event loop until done() holds (checked at every event of the control) or the
    // deadline passes.
    bool waitUntil(const std::function<bool()> &done)
    {
        // Returns at once when the condition already holds, because no further event might come to
        // quit the loop.
        if (done())
            return true;
        QEventLoop loop;
        QObject waiting;
        const auto check = [&] {
            if (done())
                loop.quit();
        };
        // The condition is checked on repaints, completion and cancel; waiting owns these
        // connections, so they go away when this function returns.
        QObject::connect(&control, &bkDLControl::repaintRequested, &waiting, check);
        QObject::connect(&control, &bkDLControl::DLComplete, &waiting, check);
        QObject::connect(&control, &bkDLControl::DLCanceled, &waiting, check);
        // The ten-second deadline ends the loop if nothing arrives, and the final done() then
        // reports false.
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }

    // Downloads the address into the folder and waits for DLComplete.
    void download(const QString &url)
    {
        // Counts the earlier completes so that only a new one ends the wait.
        const int completes = log.count(u"complete"_s);
        control.setFileURL(url);
        control.setSaveFilePath(folder);
        ASSERT_TRUE(control.BeginDownload());
        ASSERT_TRUE(waitUntil([&] { return log.count(u"complete"_s) > completes; }));
    }

    // Runs one more download to its end, so that anything still on its way from an earlier
    // one would have arrived by then; the probe's own events are taken off the log.
    void drain()
    {
        // Saves the log and the address and folder in use, so that the probe leaves no trace
        // afterwards.
        const EventLog before = log;
        const QString url = control.FileURL();
        const QString path = control.SaveFilePath();
        download(server.url(u"/probe.xml"_s));
        ASSERT_EQ(log.lines.back(), u"complete 5"_s);
        // Deletes the probe's file, so that checks on the folder see only what the test itself
        // downloaded.
        QFile::remove(control.SaveFileName());
        log = before;
        control.setFileURL(url);
        control.setSaveFilePath(path);
    }

    QStringList filesIn(const QString &path) const
    {
        // Hidden and system entries are listed too, so a leftover partial or temporary file would
        // show up.
        return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot);
    }

    QString host() const { return u"127.0.0.1:"_s + QString::number(server.port()); }

    HttpTestServer server;
    QTemporaryDir dir;
    QString folder;
    RecordingMessageBox messages;
    // The control shows internal errors through messages.
    bkDLControl control{&messages};
    QObject context;
    EventLog log;
};

TEST(DownloadControlNameTest, SaveFileNameIsTheFolderAndAHarmlessLastSegment)
{
    // 300 letters and ".xml" make 304 bytes; the 200-byte cut keeps 200 letters and drops the
    // extension.
    const QString longName = QString(300, u'a') + u".xml"_s;
    QString accents;
    // 150 encoded é are 300 bytes of UTF-8; at two bytes each, a 200-byte cut keeps 100 whole
    // characters.
    for (int i = 0; i < 150; ++i)
        accents += u"%C3%A9"_s;
    // Traced example: "..%2F..%2Fetc%2Fpasswd" decodes to "../../etc/passwd"; each separator
    // becomes "_", and so do the leading dots, which gives "__" + "_" + ".." + "_etc_passwd".
    const struct
    {
        QString folder;
        QString url;
        QString expected;
    } cases[] = {
        {u"/data/site"_s, u"http://example.com/news.xml"_s, u"/data/site/news.xml"_s},
        {u"/data/site/"_s, u"http://example.com/news.xml"_s, u"/data/site/news.xml"_s},
        {u"/data/site//"_s, u"http://example.com/news.xml"_s, u"/data/site/news.xml"_s},
        {u"/"_s, u"http://example.com/news.xml"_s, u"/news.xml"_s},
        {u"/data/site"_s, u"http://example.com/rss/feed.php?x=1&y=2"_s,
         u"/data/site/feed.php?x=1&y=2"_s},
        {u"/data/site"_s, u"news.xml"_s, u"/data/site/news.xml"_s},
        {u"/data/site"_s, u"http:\\\\example.com\\dir\\news.xml"_s, u"/data/site/news.xml"_s},
        {u"/data/site"_s, u"http://example.com/caf%C3%A9%20news.xml"_s,
         u"/data/site/caf\u00e9 news.xml"_s},
        {u""_s, u"http://example.com/news.xml"_s, u""_s},
        {u"/data/site"_s, u""_s, u""_s},
        // Nothing usable after the last separator.
        {u"/data/site"_s, u"http://example.com/feed/"_s, u"/data/site/download"_s},
        {u"/data/site"_s, u"http://example.com/.."_s, u"/data/site/download"_s},
        {u"/data/site"_s, u"http://example.com/."_s, u"/data/site/download"_s},
        {u"/data/site"_s, u"http://example.com/%2e%2E"_s, u"/data/site/download"_s},
        // Separators hidden by percent-encoding, leading dots, control characters.
        {u"/data/site"_s, u"http://example.com/..%2F..%2Fetc%2Fpasswd"_s,
         u"/data/site/___.._etc_passwd"_s},
        {u"/data/site"_s, u"http://example.com/a%5C..%5Cb"_s, u"/data/site/a_.._b"_s},
        {u"/data/site"_s, u"http://example.com/.htaccess"_s, u"/data/site/_htaccess"_s},
        {u"/data/site"_s, u"http://example.com/x%00y%0A%1Fz%7F"_s, u"/data/site/x_y__z_"_s},
        {u"/data/site"_s, u"http://example.com/x\ty"_s, u"/data/site/x_y"_s},
        // At most 200 bytes of UTF-8, never half a character.
        {u"/data/site"_s, u"http://example.com/"_s + longName,
         u"/data/site/"_s + QString(200, u'a')},
        {u"/data/site"_s, u"http://example.com/"_s + accents,
         u"/data/site/"_s + QString(100, QChar(0xe9))},
    };
    for (const auto &c : cases) {
        // The folder and address are shown together, so a failing row can be found.
        SCOPED_TRACE(qPrintable(c.folder + u" + "_s + c.url));
        // Either assignment recomputes the name.
        bkDLControl urlFirst;
        urlFirst.setFileURL(c.url);
        urlFirst.setSaveFilePath(c.folder);
        bkDLControl folderFirst;
        folderFirst.setSaveFilePath(c.folder);
        folderFirst.setFileURL(c.url);
        EXPECT_EQ(urlFirst.SaveFileName(), c.expected);
        EXPECT_EQ(folderFirst.SaveFileName(), c.expected);
        if (!c.expected.isEmpty()) {
            // Whatever the address holds, the saved file's parent directory is the folder itself
            // once paths are cleaned.
            EXPECT_EQ(QDir::cleanPath(QFileInfo(c.expected).path()), QDir::cleanPath(c.folder));
        }
    }
}

TEST_F(DownloadControlTest, DownloadsTheFileWithItsEventsInOrder)
{
    const QString size = QString::number(feedBody.size());
    // Without Content-Length the size is announced as -1 and the last fraction stays 0.
    HttpTestServer::Response withoutLength = HttpTestServer::ok(feedBody);
    withoutLength.sendContentLength = false;
    const struct
    {
        const char *label;
        HttpTestServer::Response response;
        QString announced;
        float lastFraction;
    } cases[] = {
        {"with Content-Length", HttpTestServer::ok(feedBody), size, 1.0f},
        {"without Content-Length", withoutLength, u"-1"_s, 0.0f},
        {"slow body", HttpTestServer::slow(feedBody, 9, 15ms), size, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The log starts empty for each case, while the control is reused.
        log = EventLog();
        server.route(u"/news.xml"_s, c.response);
        {
            // An earlier, longer file of that name is replaced.
            QFile earlier(folder + u"/news.xml"_s);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write(QByteArray(500, 'z'));
        }
        download(server.url(u"/news.xml"_s));

        const QStringList expected = {u"connected "_s + host(),
                                      u"mime application/rss+xml"_s,
                                      u"size "_s + c.announced,
                                      u"begin"_s,
                                      u"progress"_s,
                                      u"complete "_s + size};
        // host() is the address and port the control connected to, so "connected" reports the
        // server's numeric address.
        EXPECT_EQ(log.lines, expected);
        EXPECT_FLOAT_EQ(log.lastFraction, c.lastFraction);
        EXPECT_EQ(log.lastBytesRead, feedBody.size());
        EXPECT_FALSE(log.bytesReadDecreased);

        // The file is whole while DLComplete runs, and the control is still busy then.
        EXPECT_EQ(log.fileAtComplete, feedBody);
        EXPECT_TRUE(log.activeAtComplete);
        // BeginDownload was refused while the control was still inside its DLComplete.
        EXPECT_FALSE(log.beginDuringComplete);
        EXPECT_FALSE(control.DownloadActive());
        // Once DLComplete returns the control is idle and its fraction is back at 0.
        EXPECT_EQ(control.fraction(), 0.0f);

        EXPECT_EQ(control.SaveFileName(), folder + u"/news.xml"_s);
        EXPECT_EQ(filesIn(folder), QStringList{u"news.xml"_s});
        EXPECT_EQ(control.FileSize(), c.announced.toInt());
        EXPECT_EQ(control.BytesRead(), feedBody.size());
        EXPECT_EQ(control.ConnectionAddress(), host());
        EXPECT_EQ(control.MIMEType(), u"application/rss+xml"_s);
    }
}

TEST_F(DownloadControlTest, RedirectFailsOrIsFollowedAsSet)
{
    // The server sends a relative location, and the control reports it resolved against the server
    // as target.
    server.route(u"/old.xml"_s, HttpTestServer::redirect("/moved/new.xml"));
    server.route(u"/moved/new.xml"_s, HttpTestServer::ok(feedBody));
    const QString target = server.url(u"/moved/new.xml"_s);
    const QString size = QString::number(feedBody.size());
    const QStringList followed = {u"connected "_s + host(),
                                  u"redirect "_s + target,
                                  u"connected "_s + host(),
                                  u"mime application/rss+xml"_s,
                                  u"size "_s + size,
                                  u"begin"_s,
                                  u"progress"_s,
                                  u"complete "_s + size};
    const struct
    {
        const char *label;
        bool failOnRedirect;
        bool renameOnRedirect;
        QStringList events;
        QString savedAs;
    } cases[] = {
        {"fail on redirect",
         true,
         true,
         {u"connected "_s + host(), u"error 2 Redirected to "_s + target, u"complete 0"_s},
         QString()},
        {"follow and rename", false, true, followed, u"new.xml"_s},
        {"follow, keep the name", false, false, followed, u"old.xml"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        log = EventLog();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        control.setFailOnRedirect(c.failOnRedirect);
        control.setRenameOnRedirect(c.renameOnRedirect);
        // RenameOnRedirect reads false whenever the redirect fails, whatever was set for it.
        EXPECT_EQ(control.RenameOnRedirect(), c.renameOnRedirect && !c.failOnRedirect);

        download(server.url(u"/old.xml"_s));
        // The redirect address is kept even when the redirect is refused.
        EXPECT_EQ(control.RedirectFile(), target);
        if (!c.savedAs.isEmpty()) {
            EXPECT_EQ(control.SaveFileName(), folder + u'/' + c.savedAs);
        }
        // Drains before the log is compared, so that no late event from this download can be
        // missed.
        drain();

        EXPECT_EQ(log.lines, c.events);
        EXPECT_FALSE(control.DownloadActive());
        if (c.savedAs.isEmpty()) {
            // A refused redirect ends idle, with nothing written and the new address never
            // requested.
            EXPECT_FALSE(log.activeAtError);
            EXPECT_TRUE(filesIn(folder).isEmpty());
            // A refused redirect is never followed.
            EXPECT_EQ(server.hits(u"/moved/new.xml"_s), 0);
        } else {
            EXPECT_EQ(filesIn(folder), QStringList{c.savedAs});
            EXPECT_EQ(log.fileAtComplete, feedBody);
        }
    }
}

TEST_F(DownloadControlTest, FailuresRaiseOneErrorThenCompleteWithZero)
{
    // The server listens and then closes, so its address now has a port that refuses connections.
    HttpTestServer closed;
    ASSERT_TRUE(closed.listen());
    const QString refusedUrl = closed.url(u"/news.xml"_s);
    closed.close();
    const struct
    {
        const char *label;
        HttpTestServer::Response response;
        QString url;
        QString error;
    } cases[] = {
        {"404", HttpTestServer::status(404), QString(), u"error 99 HTTP 404 Not Found"_s},
        {"500", HttpTestServer::status(500), QString(),
         u"error 99 HTTP 500 Internal Server Error"_s},
        {"refused connection", {}, refusedUrl, u"error 99 connection refused"_s},
        {"zero bytes", HttpTestServer::ok(QByteArray()), QString(),
         u"error 3 Zero bytes retrieved"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        log = EventLog();
        server.route(u"/news.xml"_s, c.response);
        download(c.url.isEmpty() ? server.url(u"/news.xml"_s) : c.url);
        drain();

        // The error must be the line just before "complete 0", and each of them must appear once.
        ASSERT_GE(log.lines.size(), 2);
        EXPECT_EQ(log.lines.at(log.lines.size() - 2), c.error);
        EXPECT_EQ(log.lines.back(), u"complete 0"_s);
        EXPECT_EQ(log.count(u"error"_s), 1);
        EXPECT_EQ(log.count(u"complete"_s), 1);
        EXPECT_FALSE(log.activeAtError);
        EXPECT_FALSE(log.activeAtComplete);
        EXPECT_TRUE(filesIn(folder).isEmpty());
    }
    // None of these runtime failures opens a message box.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DownloadControlTest, UnwritableTargetGivesError4)
{
    server.route(u"/news.xml"_s, HttpTestServer::ok(feedBody));
    QFile plainFile(dir.path() + u"/plain"_s);
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    // One target does not exist and one is a plain file; neither can hold news.xml.
    for (const QString &target : {QString(dir.path() + u"/missing"_s), plainFile.fileName()}) {
        SCOPED_TRACE(qPrintable(target));
        log = EventLog();
        control.setFileURL(server.url(u"/news.xml"_s));
        control.setSaveFilePath(target);
        ASSERT_TRUE(control.BeginDownload());
        ASSERT_TRUE(waitUntil([&] { return log.count(u"complete"_s) > 0; }));

        ASSERT_GE(log.lines.size(), 2);
        const QString error = log.lines.at(log.lines.size() - 2);
        // The error text ends with the full path it tried, in brackets.
        const QString suffix = u" ["_s + target + u"/news.xml]"_s;
        EXPECT_TRUE(error.startsWith(u"error 4 "_s)) << qPrintable(error);
        EXPECT_TRUE(error.endsWith(suffix)) << qPrintable(error);
        // The text is longer than the prefix and suffix together, so some description stands
        // between them.
        EXPECT_GT(error.size(), u"error 4 "_s.size() + suffix.size());
        EXPECT_EQ(log.lines.back(), u"complete 0"_s);
        EXPECT_FALSE(control.DownloadActive());
    }
    // The missing folder is not created by the attempt.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/missing"_s));
}

TEST_F(DownloadControlTest, RefusedStartShowsTheInternalErrorBox)
{
    for (const QString &url :
         {u"ftp://127.0.0.1/news.xml"_s, u"file:///etc/passwd"_s, u"http://"_s}) {
        SCOPED_TRACE(qPrintable(url));
        log = EventLog();
        messages.shown.clear();
        control.setFileURL(url);
        control.setSaveFilePath(folder);
        // A refused start raises its events before BeginDownload returns, so the log is checked
        // without waiting.
        EXPECT_FALSE(control.BeginDownload());

        ASSERT_EQ(log.lines.size(), 2);
        EXPECT_TRUE(log.lines[0].startsWith(u"error 1 "_s));
        EXPECT_EQ(log.lines[1], u"complete 0"_s);
        EXPECT_FALSE(log.activeAtError);
        EXPECT_FALSE(control.DownloadActive());

        // Skips the eight characters of "error 1 " to leave the description.
        const QString description = log.lines[0].mid(8);
        EXPECT_FALSE(description.isEmpty());
        // An http address that cannot be parsed gives InvalidUrl; any other scheme gives
        // UnsupportedScheme.
        const QString number =
            QString::number(int(url.startsWith(u"http") ? UrlDownloadService::InvalidUrl
                                                        : UrlDownloadService::UnsupportedScheme));
        // The box's title and text both carry the service's code, and its text adds the same
        // description as the event.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, u"bkDLControl Internal Error: "_s + number);
        EXPECT_EQ(messages.shown[0].second, u"Error: "_s + number + u'\n' + description);
    }

    // Without a place to show it, the error events alone.
    bkDLControl silent;
    EventLog silentLog;
    record(&silent, &silentLog, &context);
    silent.setFileURL(u"ftp://127.0.0.1/news.xml"_s);
    silent.setSaveFilePath(folder);
    EXPECT_FALSE(silent.BeginDownload());
    EXPECT_EQ(silentLog.count(u"error 1 "_s), 1);
}

TEST_F(DownloadControlTest, StartIsRefusedWhileBusyOrIncomplete)
{
    log = EventLog();
    bkDLControl idle;
    EventLog idleLog;
    record(&idle, &idleLog, &context);
    // A folder without an address, or an address without a folder, is refused without any event.
    idle.setSaveFilePath(folder);
    EXPECT_FALSE(idle.BeginDownload());
    idle.setSaveFilePath(QString());
    idle.setFileURL(server.url(u"/news.xml"_s));
    EXPECT_FALSE(idle.BeginDownload());
    EXPECT_TRUE(idleLog.lines.isEmpty());

    server.route(u"/news.xml"_s, HttpTestServer::slow(feedBody, 9, 15ms));
    control.setFileURL(server.url(u"/news.xml"_s));
    control.setSaveFilePath(folder);
    ASSERT_TRUE(control.BeginDownload());
    // A second start right after the first is refused while the transfer runs.
    EXPECT_FALSE(control.BeginDownload());
    ASSERT_TRUE(waitUntil([&] { return log.count(u"progress"_s) > 0; }));
    EXPECT_FALSE(control.BeginDownload());
    ASSERT_TRUE(waitUntil([&] { return log.count(u"complete"_s) > 0; }));

    EXPECT_EQ(log.lines.back(), u"complete "_s + QString::number(feedBody.size()));
    EXPECT_EQ(log.count(u"connected"_s), 1);
    EXPECT_EQ(log.count(u"error"_s), 0);
    EXPECT_EQ(log.fileAtComplete, feedBody);
    // The server saw one request, so no refused start reached the network.
    EXPECT_EQ(server.hits(u"/news.xml"_s), 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DownloadControlTest, EachStartClearsTheLastDownloadsValues)
{
    control.setFailOnRedirect(false);
    server.route(u"/old.xml"_s, HttpTestServer::redirect("/new.xml"));
    server.route(u"/new.xml"_s, HttpTestServer::ok(feedBody));
    download(server.url(u"/old.xml"_s));
    // The first download leaves a redirect, a MIME type and a size behind.
    ASSERT_FALSE(control.RedirectFile().isEmpty());
    ASSERT_FALSE(control.MIMEType().isEmpty());
    ASSERT_NE(control.FileSize(), 0);

    server.route(u"/slow.xml"_s, HttpTestServer::slow(feedBody, 9, 15ms));
    control.setFileURL(server.url(u"/slow.xml"_s));
    // Starting the next download must reset all of them at once, before any reply arrives.
    ASSERT_TRUE(control.BeginDownload());
    EXPECT_EQ(control.FileSize(), 0);
    EXPECT_EQ(control.BytesRead(), 0);
    EXPECT_EQ(control.ConnectionAddress(), QString());
    EXPECT_EQ(control.RedirectFile(), QString());
    EXPECT_EQ(control.MIMEType(), QString());
    EXPECT_EQ(control.CacheFile(), QString());
    ASSERT_TRUE(waitUntil([&] { return log.count(u"complete"_s) == 2; }));
}

TEST_F(DownloadControlTest, CancelInTheMiddleRaisesCanceledAndNothingMore)
{
    // Cancelling with nothing running raises nothing.
    control.CancelDownload();
    EXPECT_TRUE(log.lines.isEmpty());

    server.route(u"/slow.xml"_s, HttpTestServer::slow(QByteArray(400, 'x'), 10, 10ms));
    bool cancelled = false;
    // Cancels on the first progress event only; the flag keeps later events from cancelling again.
    QObject::connect(&control, &bkDLControl::DLProgress, &context, [&] {
        if (!cancelled) {
            cancelled = true;
            control.CancelDownload();
        }
    });
    control.setFileURL(server.url(u"/slow.xml"_s));
    control.setSaveFilePath(folder);
    ASSERT_TRUE(control.BeginDownload());
    ASSERT_TRUE(waitUntil([&] { return log.count(u"canceled"_s) > 0; }));
    EXPECT_FALSE(control.DownloadActive());
    EXPECT_EQ(control.fraction(), 0.0f);
    drain();

    // After a cancel there is no error and no complete, and no partial file stays in the folder.
    EXPECT_EQ(log.lines.back(), u"canceled"_s);
    EXPECT_EQ(log.count(u"canceled"_s), 1);
    EXPECT_EQ(log.count(u"complete"_s), 0);
    EXPECT_EQ(log.count(u"error"_s), 0);
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST_F(DownloadControlTest, DestroyingABusyControlCancelsSilently)
{
    server.route(u"/slow.xml"_s, HttpTestServer::slow(QByteArray(400, 'x'), 10, 10ms));
    auto busy = std::make_unique<bkDLControl>(&messages);
    EventLog busyLog;
    record(busy.get(), &busyLog, &context);
    busy->setFileURL(server.url(u"/slow.xml"_s));
    busy->setSaveFilePath(folder);
    ASSERT_TRUE(busy->BeginDownload());
    QEventLoop loop;
    // The loop ends at the first progress, so the control is destroyed in the middle of the body.
    QObject::connect(busy.get(), &bkDLControl::DLProgress, &loop, &QEventLoop::quit);
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(busyLog.count(u"progress"_s), 1);

    const QStringList before = busyLog.lines;
    // Destroying the busy control raises no further event, leaves no file and opens no box.
    busy.reset();
    drain();

    EXPECT_EQ(busyLog.lines, before);
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DownloadControlTest, HostileAddressesWriteInsideTheFolder)
{
    control.setFailOnRedirect(false);
    server.route(u"/feeds/..%2F..%2Fescape.xml"_s, HttpTestServer::ok(feedBody));
    // The redirect target spells its dots and separators percent-encoded.
    server.route(u"/r.xml"_s, HttpTestServer::redirect("/x/.%2E%2F.%2E%2Fevil%0A.xml"));
    // The target route spells the encoded dots as plain dots, the form the test expects the
    // request to arrive in.
    server.route(u"/x/..%2F..%2Fevil%0A.xml"_s, HttpTestServer::ok(feedBody));
    const struct
    {
        QString path;
        QString savedAs;
    } cases[] = {
        {u"/feeds/..%2F..%2Fescape.xml"_s, u"___.._escape.xml"_s},
        {u"/r.xml"_s, u"___.._evil_.xml"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        log = EventLog();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        download(server.url(c.path));

        EXPECT_EQ(log.lines.back(), u"complete "_s + QString::number(feedBody.size()));
        EXPECT_EQ(filesIn(folder), QStringList{c.savedAs});
        // Only the site folder lies in the temporary directory, so nothing was written beside it.
        EXPECT_EQ(filesIn(dir.path()), QStringList{u"site"_s});
        EXPECT_EQ(control.SaveFileName(), folder + u'/' + c.savedAs);
    }
}

TEST_F(DownloadControlTest, SymbolicLinkAtTheTargetIsReplacedNotFollowed)
{
    const QString outside = dir.path() + u"/outside.txt"_s;
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // news.xml starts as a link to a file outside the folder.
    ASSERT_TRUE(QFile::link(outside, folder + u"/news.xml"_s));
    server.route(u"/news.xml"_s, HttpTestServer::ok(feedBody));
    download(server.url(u"/news.xml"_s));

    EXPECT_EQ(log.lines.back(), u"complete "_s + QString::number(feedBody.size()));
    const QFileInfo saved(folder + u"/news.xml"_s);
    // The download replaces the link with a regular file, and the file outside keeps its contents.
    EXPECT_FALSE(saved.isSymLink());
    EXPECT_EQ(log.fileAtComplete, feedBody);
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

} // namespace
} // namespace brindle

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

TEST(AdoptDownloadedFeedTest, MovesTheTextAndRemovesExactlyTheDownload)
{
    QTemporaryDir dir;
    const QString feedFile = dir.filePath(u"news.xml"_s);
    // A name from an address may hold wildcard characters; "news.*" must not take news.xml along.
    const QString download = dir.filePath(u"news.*"_s);
    // WriteTextFile returns 16: the 14 characters plus a CR LF.
    ASSERT_EQ(WriteTextFile(download, u"<rss>new</rss>"_s), 16);
    WriteTextFile(feedFile, u"<rss>old</rss>"_s);

    const AdoptedFeed feed = adoptDownloadedFeed(download, feedFile, QString());
    // The text read back keeps that CR LF, 16 characters in all.
    EXPECT_EQ(feed.text, u"<rss>new</rss>\r\n"_s);
    EXPECT_EQ(feed.length, 18); // written with its own CR LF
    EXPECT_FALSE(QFile::exists(download));
    // Writing those 16 characters adds another CR LF, so the feed file holds 18.
    EXPECT_EQ(ReadTextFile(feedFile), feed.text + u"\r\n"_s);

    // Saved straight into the feed file: it stays.
    EXPECT_EQ(adoptDownloadedFeed(feedFile, feedFile, QString()).length, 20);
    EXPECT_TRUE(QFile::exists(feedFile));
}

} // namespace
} // namespace brindle
