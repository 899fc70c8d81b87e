/*
 * Tests UrlDownloadService against a local HttpTestServer, whose routes each test sets to the
 * answer it needs. SetUp connects the service's progress and completed signals to lambdas that
 * append to the events and completions vectors, and every assertion reads those two vectors. A
 * download counts as ended when its name has either a completion or an Error event. download()
 * starts the name "feed" and waits for one more end. drain() runs a separate probe download so
 * that late notifications land in the vectors before a test checks them. Cases inside one test
 * clear the vectors, reroute the same path and reuse the name.
 */
#include "platform/url_download_service.h"

#include "support/http_test_server.h"

#include "support/scoped_env.h"

#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTimer>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <vector>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::HttpTestServer;
using Kind = UrlDownloadService::StatusKind;

const QByteArray feedBody = "<?xml version=\"1.0\"?><rss><channel><title>T</title></channel></rss>";

// The bytes packed as a gzip member, as a server sends them with Content-Encoding: gzip.
QByteArray gzipped(const QByteArray &bytes)
{
    z_stream stream = {};
    // A window size of 15 + 16 makes zlib write a gzip header and trailer instead of a raw zlib
    // stream, so a client that honours Content-Encoding: gzip can unpack it.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the packed output can reach, so the single Z_FINISH call
    // below has room to finish in one pass.
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case; cutting it to total_out keeps only the bytes
    // deflate actually wrote.
    packed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return packed;
}

// One progress notification as the service sent it; a test matches it to its download by name.
struct Event
{
    QString name;
    Kind kind;
    QString text;
    qint64 bytesRead;
    // Tests expect -1 here when the service knows no total, as with a missing Content-Length or a
    // gzip body.
    qint64 bytesExpected;
};

// One completed notification: the name, the byte count the service reported and the delivered
// body.
struct Completion
{
    QString name;
    qint64 bytesRead;
    QByteArray content;
};

class UrlDownloadServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must be listening before any route URL is built, because server.url() needs
        // its port.
        ASSERT_TRUE(server.listen());
        // drain() downloads from this route, so every test has it whatever else it sets up.
        server.route(u"/probe"_s, HttpTestServer::ok("probe"));
        // context is the receiver, so these recording lambdas stop being called once the fixture's
        // context object is destroyed.
        QObject::connect(&service, &UrlDownloadService::progress, &context,
                         [this](const QString &name, Kind kind, const QString &text, qint64 read,
                                qint64 expected) {
                             events.push_back({name, kind, text, read, expected});
                         });
        QObject::connect(&service, &UrlDownloadService::completed, &context,
                         [this](const QString &name, qint64 read, const QByteArray &content) {
                             completions.push_back({name, read, content});
                         });
    }

    // Runs the event loop until done() holds (checked after every notification) or the
    // deadline passes.
    bool waitUntil(const std::function<bool()> &done)
    {
        // If the condition already holds, no later signal might arrive to quit the loop, so the
        // check runs before the loop starts.
        if (done())
            return true;
        QEventLoop loop;
        // A local receiver makes both connections disappear when this function returns, so a later
        // wait never triggers a loop that is gone.
        QObject waiting;
        const auto check = [&] {
            if (done())
                loop.quit();
        };
        QObject::connect(&service, &UrlDownloadService::progress, &waiting, check);
        QObject::connect(&service, &UrlDownloadService::completed, &waiting, check);
        // The deadline makes a hung download fail the test after 10 s instead of blocking forever;
        // the caller then sees false from the final check.
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }

    // Counts the ends of a name: each completion plus each Error event. A test that expects
    // exactly one end checks that this stays at one.
    int endsOf(const QString &name) const
    {
        int count = completionsOf(name);
        for (const Event &event : events)
            count += event.name == name && event.kind == UrlDownloadService::Error ? 1 : 0;
        return count;
    }

    bool waitForEnd(const QString &name, int ends = 1)
    {
        return waitUntil([&] { return endsOf(name) >= ends; });
    }

    // Downloads the path under the name "feed" and waits for the end.
    void download(const QString &url)
    {
        // Counting the ends so far lets the same name be downloaded again. A second call sees ends
        // = 1 and waits for 2, so the first end does not satisfy it.
        const int ends = endsOf(u"feed"_s);
        ASSERT_TRUE(service.start(url, u"feed"_s).started());
        ASSERT_TRUE(waitForEnd(u"feed"_s, ends + 1));
    }

    // Runs one more download to its end, so that anything still on its way from an earlier
    // one has been delivered by then.
    void drain()
    {
        // The counter gives each probe its own name (probe1, probe2, ...), so a probe never
        // clashes with a name still in use and its end is never confused with an earlier probe's.
        const QString name = u"probe"_s + QString::number(++m_probes);
        ASSERT_TRUE(service.start(server.url(u"/probe"_s), name).started());
        ASSERT_TRUE(waitForEnd(name));
    }

    std::vector<Event> eventsOf(const QString &name) const
    {
        std::vector<Event> result;
        for (const Event &event : events) {
            if (event.name == name)
                result.push_back(event);
        }
        return result;
    }

    // The kinds delivered for the name, a run of DownloadingData counted once.
    std::vector<Kind> kindsOf(const QString &name) const
    {
        std::vector<Kind> result;
        for (const Event &event : eventsOf(name)) {
            // A DownloadingData event is dropped only when the previous kept kind is also
            // DownloadingData. For example, Connecting, DownloadingData, DownloadingData, EndData
            // becomes Connecting, DownloadingData, EndData, so the expected lists do not depend on
            // how many pieces arrived.
            if (result.empty() || event.kind != UrlDownloadService::DownloadingData ||
                result.back() != UrlDownloadService::DownloadingData)
                result.push_back(event.kind);
        }
        return result;
    }

    int completionsOf(const QString &name) const
    {
        int count = 0;
        for (const Completion &completion : completions)
            count += completion.name == name ? 1 : 0;
        return count;
    }

    // The text a Connecting event is expected to carry: the loopback address and the server's
    // port.
    QString host() const { return u"127.0.0.1:"_s + QString::number(server.port()); }

    HttpTestServer server;
    UrlDownloadService service;
    QObject context;
    std::vector<Event> events;
    std::vector<Completion> completions;

private:
    int m_probes = 0;
};

TEST_F(UrlDownloadServiceTest, DeliversTheBodyWithNotificationsInOrder)
{
    // These are the kinds a download with a non-empty body reports, in order, once runs of
    // DownloadingData are collapsed.
    const std::vector<Kind> withData = {
        UrlDownloadService::Connecting, UrlDownloadService::MimeTypeAvailable,
        UrlDownloadService::BeginData, UrlDownloadService::DownloadingData,
        UrlDownloadService::EndData};
    HttpTestServer::Response withoutLength = HttpTestServer::ok(feedBody);
    withoutLength.sendContentLength = false;
    HttpTestServer::Response slowWithoutLength = HttpTestServer::slow(feedBody, 9, 15ms);
    slowWithoutLength.sendContentLength = false;
    const struct
    {
        const char *label;
        HttpTestServer::Response response;
        QByteArray body;
        qint64 expected;
        std::vector<Kind> kinds;
    } cases[] = {
        {"with Content-Length", HttpTestServer::ok(feedBody, "application/rss+xml; charset=utf-8"),
         feedBody, feedBody.size(), withData},
        {"without Content-Length", withoutLength, feedBody, -1, withData},
        {"slow body", HttpTestServer::slow(feedBody, 9, 15ms), feedBody, feedBody.size(), withData},
        {"slow body without Content-Length", slowWithoutLength, feedBody, -1, withData},
        {"empty body",
         HttpTestServer::ok(QByteArray()),
         QByteArray(),
         0,
         {UrlDownloadService::Connecting, UrlDownloadService::MimeTypeAvailable}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Both vectors are cleared for each case, so the size-1 check on completions and the
        // per-event checks see only this case.
        events.clear();
        completions.clear();
        server.route(u"/news.xml"_s, c.response);
        download(server.url(u"/news.xml"_s));

        EXPECT_EQ(kindsOf(u"feed"_s), c.kinds);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].bytesRead, c.body.size());
        EXPECT_EQ(completions[0].content, c.body);
        EXPECT_FALSE(service.isRunning(u"feed"_s));

        // Read counts must never go down across DownloadingData and EndData events, and the last
        // one must equal the body size. In the empty case no such event arrives, lastRead stays 0,
        // and that equals the size.
        qint64 lastRead = 0;
        for (const Event &event : eventsOf(u"feed"_s)) {
            switch (event.kind) {
            case UrlDownloadService::Connecting:
                EXPECT_EQ(event.text, host());
                break;
            case UrlDownloadService::MimeTypeAvailable:
                EXPECT_EQ(event.text, u"application/rss+xml"_s);
                break;
            case UrlDownloadService::BeginData:
                EXPECT_EQ(event.bytesExpected, c.expected);
                break;
            case UrlDownloadService::DownloadingData:
            case UrlDownloadService::EndData:
                EXPECT_GE(event.bytesRead, lastRead);
                lastRead = event.bytesRead;
                break;
            default:
                break;
            }
        }
        EXPECT_EQ(lastRead, c.body.size());
    }
}

TEST_F(UrlDownloadServiceTest, AsksTheServerForTheNewestCopy)
{
    server.route(u"/news.xml"_s, HttpTestServer::ok(feedBody));
    download(server.url(u"/news.xml"_s));
    download(server.url(u"/news.xml"_s));

    // Never answered from a cache (Qt may resend a request on a fresh connection, never fewer).
    EXPECT_GE(server.hits(u"/news.xml"_s), 2);
    // The lowercased request is searched with a leading CRLF, so the match must start a header
    // line, whatever case the header name was sent in.
    EXPECT_TRUE(
        server.lastRequest(u"/news.xml"_s).toLower().contains("\r\ncache-control: no-cache"))
        << server.lastRequest(u"/news.xml"_s).constData();
}

TEST_F(UrlDownloadServiceTest, RefusesAtOnceWhatItCannotFetch)
{
    const struct
    {
        const char *url;
        UrlDownloadService::StartError error;
    } cases[] = {
        {"", UrlDownloadService::InvalidUrl},
        {"news.xml", UrlDownloadService::InvalidUrl},
        {"http://", UrlDownloadService::InvalidUrl},
        {"ftp://127.0.0.1/news.xml", UrlDownloadService::UnsupportedScheme},
        {"file:///etc/passwd", UrlDownloadService::UnsupportedScheme},
        {"javascript:alert(1)", UrlDownloadService::UnsupportedScheme},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const UrlDownloadService::StartResult result =
            service.start(QString::fromUtf8(c.url), u"refused"_s + QString::number(++n));
        EXPECT_FALSE(result.started());
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(result.description.isEmpty());
    }

    server.route(u"/slow.xml"_s, HttpTestServer::slow(feedBody, 10, 20ms));
    ASSERT_TRUE(service.start(server.url(u"/slow.xml"_s), u"feed"_s).started());
    // While "feed" is still running, a second start under that name is refused, even for another
    // URL. The hits check at the end confirms /other.xml was never requested.
    EXPECT_EQ(service.start(server.url(u"/other.xml"_s), u"feed"_s).error,
              UrlDownloadService::NameInUse);
    ASSERT_TRUE(waitForEnd(u"feed"_s));
    // Without the drain, a notification for a refused name could still be on its way when the loop
    // below checks that none exists.
    drain();

    // Nothing was ever delivered for a refused start, and the running one ended once.
    for (const Event &event : events)
        EXPECT_FALSE(event.name.startsWith(u"refused"_s)) << qPrintable(event.name);
    EXPECT_EQ(completionsOf(u"feed"_s), 1);
    EXPECT_EQ(completions.front().content, feedBody);
    EXPECT_EQ(server.hits(u"/other.xml"_s), 0);
}

TEST_F(UrlDownloadServiceTest, FollowsRedirectsAndAnnouncesEach)
{
    server.route(u"/old.xml"_s, HttpTestServer::redirect("/moved.xml", 301));
    // The first redirect is relative and the second absolute. The expectations on the Redirecting
    // texts below require both to be announced as full URLs.
    server.route(u"/moved.xml"_s, HttpTestServer::redirect(server.url(u"/new.xml"_s).toUtf8()));
    server.route(u"/new.xml"_s, HttpTestServer::ok(feedBody));
    download(server.url(u"/old.xml"_s));

    const std::vector<Kind> expected = {
        UrlDownloadService::Connecting, UrlDownloadService::Redirecting,
        UrlDownloadService::Connecting, UrlDownloadService::Redirecting,
        UrlDownloadService::Connecting, UrlDownloadService::MimeTypeAvailable,
        UrlDownloadService::BeginData,  UrlDownloadService::DownloadingData,
        UrlDownloadService::EndData};
    EXPECT_EQ(kindsOf(u"feed"_s), expected);
    const std::vector<Event> delivered = eventsOf(u"feed"_s);
    // Redirecting events come before any data, so indices 1 and 3 of the raw event list are the
    // two Redirecting events; the size check keeps the indexing in bounds.
    ASSERT_GE(delivered.size(), 4u);
    EXPECT_EQ(delivered[1].text, server.url(u"/moved.xml"_s));
    EXPECT_EQ(delivered[3].text, server.url(u"/new.xml"_s));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].content, feedBody);
}

TEST_F(UrlDownloadServiceTest, CancelWhileRedirectingStopsBeforeTheTarget)
{
    server.route(u"/old.xml"_s, HttpTestServer::redirect("/new.xml"));
    server.route(u"/new.xml"_s, HttpTestServer::ok(feedBody));
    QObject::connect(&service, &UrlDownloadService::progress, &context,
                     [this](const QString &name, Kind kind) {
                         if (kind == UrlDownloadService::Redirecting) {
                             // The cancel happens inside the Redirecting notification itself,
                             // before the service goes on to the target.
                             EXPECT_TRUE(service.cancel(name));
                         }
                     });
    ASSERT_TRUE(service.start(server.url(u"/old.xml"_s), u"feed"_s).started());
    // A cancelled download produces neither a completion nor an Error, so waitForEnd could never
    // succeed; the wait is on isRunning instead.
    ASSERT_TRUE(waitUntil([&] { return !service.isRunning(u"feed"_s); }));
    drain();

    const std::vector<Kind> expected = {UrlDownloadService::Connecting,
                                        UrlDownloadService::Redirecting};
    EXPECT_EQ(kindsOf(u"feed"_s), expected);
    EXPECT_EQ(completionsOf(u"feed"_s), 0);
    // The target was never requested, so the cancel took effect before the redirect was followed.
    EXPECT_EQ(server.hits(u"/new.xml"_s), 0);
}

TEST_F(UrlDownloadServiceTest, RedirectToAnotherSchemeFails)
{
    for (const char *target : {"ftp://127.0.0.1/news.xml", "file:///etc/passwd"}) {
        SCOPED_TRACE(target);
        events.clear();
        server.route(u"/old.xml"_s, HttpTestServer::redirect(target));
        download(server.url(u"/old.xml"_s));
        drain();

        // No Redirecting event is expected: the refusal comes straight after Connecting, and the
        // error text must end with the refused target.
        const std::vector<Kind> expected = {UrlDownloadService::Connecting,
                                            UrlDownloadService::Error};
        EXPECT_EQ(kindsOf(u"feed"_s), expected);
        EXPECT_TRUE(eventsOf(u"feed"_s).back().text.endsWith(QString::fromUtf8(target)))
            << qPrintable(eventsOf(u"feed"_s).back().text);
        EXPECT_EQ(completionsOf(u"feed"_s), 0);
    }
}

// Whatever a server sends, the download ends once, with a reason, within the limits.
TEST_F(UrlDownloadServiceTest, FailuresEndWithOneErrorAndNoCompletion)
{
    // Listening and then closing leaves a URL with a port where nothing listens, so connecting to
    // it is refused. That case passes a default response, since the route is never used.
    HttpTestServer closed;
    ASSERT_TRUE(closed.listen());
    const QString refusedUrl = closed.url(u"/news.xml"_s);
    closed.close();

    const QByteArray big(5000, 'x');
    HttpTestServer::Response bigWithoutLength = HttpTestServer::ok(big);
    bigWithoutLength.sendContentLength = false;
    QByteArray hugeHeader = "HTTP/1.1 200 OK\r\n";
    // Padding lines of about 1 KB each are added until the header passes 70 KiB, which is beyond
    // the 64 KiB the "header too large" case is named after.
    while (hugeHeader.size() <= 70 * 1024)
        hugeHeader += "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
    hugeHeader += "Content-Length: 2\r\n\r\nok";
    HttpTestServer::Response endless = HttpTestServer::slow(QByteArray(8192, 'e'), 8192, 1ms);
    endless.endless = true;
    endless.sendContentLength = false;
    HttpTestServer::Response reset = HttpTestServer::slow(QByteArray(800, 'r'), 200, 5ms);
    reset.resetAfter = 400;
    const HttpTestServer::Response shortBody =
        HttpTestServer::rawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n" + feedBody);
    HttpTestServer::Response interimFlood;
    // 5000 interim answers of 25 bytes each make 125000 bytes of header without a final status,
    // and this case is expected to fail with "header too large".
    for (int i = 0; i < 5000; ++i)
        interimFlood.raw += "HTTP/1.1 100 Continue\r\n\r\n";
    const struct
    {
        const char *label;
        HttpTestServer::Response response;
        QString url;
        QString error;
    } cases[] = {
        {"404", HttpTestServer::status(404), QString(), u"HTTP 404 Not Found"_s},
        {"500", HttpTestServer::status(500), QString(), u"HTTP 500 Internal Server Error"_s},
        {"refused connection", {}, refusedUrl, u"connection refused"_s},
        {"closed without answer", HttpTestServer::closeWithoutAnswer(), QString(),
         u"connection closed without an answer"_s},
        {"too large, announced", HttpTestServer::ok(big), QString(),
         u"too large (more than 1000 bytes)"_s},
        {"too large, not announced", bigWithoutLength, QString(),
         u"too large (more than 1000 bytes)"_s},
        {"too large, slow", HttpTestServer::slow(big, 400, 5ms), QString(),
         u"too large (more than 1000 bytes)"_s},
        {"redirect loop", HttpTestServer::redirect("/news.xml"), QString(),
         u"too many redirects"_s},
        {"gzip bomb",
         HttpTestServer::ok(gzipped(QByteArray(20 * 1024 * 1024, '\0')))
             .header("Content-Encoding", "gzip"),
         QString(), u"too large (more than 1000 bytes)"_s},
        {"2 GB announced",
         HttpTestServer::rawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n<rss>"),
         QString(), u"too large (more than 1000 bytes)"_s},
        {"endless stream", endless, QString(), u"too large (more than 1000 bytes)"_s},
        {"HTTP/0.9 garbage", HttpTestServer::rawAnswer("<rss>no status line</rss>\r\n\r\n"),
         QString(), u"not an HTTP answer"_s},
        {"reset", reset, QString(), u"connection reset"_s},
        {"closed before the announced end", shortBody, QString(),
         u"connection closed before the end"_s},
        {"unasked 304", HttpTestServer::status(304), QString(), u"HTTP 304 Not Modified"_s},
        {"header over 64 KiB", HttpTestServer::rawAnswer(hugeHeader), QString(),
         u"header too large"_s},
        {"endless interim answers", interimFlood, QString(), u"header too large"_s},
        {"error page beyond the cap",
         HttpTestServer::rawAnswer("HTTP/1.1 500 Oops\r\n\r\n" + QByteArray(2000, 'x')), QString(),
         u"HTTP 500 Oops"_s},
    };
    // The 1000-byte cap set here applies to every case, so each event's bytesRead is checked
    // against it.
    service.setMaxBodySize(1000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        events.clear();
        completions.clear();
        server.route(u"/news.xml"_s, c.response);
        download(c.url.isEmpty() ? server.url(u"/news.xml"_s) : c.url);
        // Draining after each case makes sure any late notification for "feed" has landed before
        // the checks for exactly one Error and no completion.
        drain();

        const std::vector<Event> delivered = eventsOf(u"feed"_s);
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.back().kind, UrlDownloadService::Error);
        EXPECT_EQ(delivered.back().text, c.error);
        int errors = 0;
        for (const Event &event : delivered) {
            errors += event.kind == UrlDownloadService::Error ? 1 : 0;
            EXPECT_LE(event.bytesRead, 1000);
        }
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(completionsOf(u"feed"_s), 0);
        EXPECT_FALSE(service.isRunning(u"feed"_s));
    }
}

TEST_F(UrlDownloadServiceTest, BodyOfExactlyTheLimitIsAccepted)
{
    const QByteArray body(1000, 'x');
    HttpTestServer::Response withoutLength = HttpTestServer::ok(body);
    withoutLength.sendContentLength = false;
    service.setMaxBodySize(1000);
    // The same 1000-byte body is sent once with a Content-Length and once without, and both must
    // complete at exactly the cap.
    for (const HttpTestServer::Response &response : {HttpTestServer::ok(body), withoutLength}) {
        completions.clear();
        server.route(u"/news.xml"_s, response);
        download(server.url(u"/news.xml"_s));
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].content, body);
    }
}

TEST_F(UrlDownloadServiceTest, CancelInTheMiddleDeliversNothingMore)
{
    server.route(u"/slow.xml"_s, HttpTestServer::slow(QByteArray(400, 'x'), 10, 10ms));
    bool cancelled = false;
    QObject::connect(
        &service, &UrlDownloadService::progress, &context, [&](const QString &name, Kind kind) {
            // The cancelled flag makes only the first DownloadingData event cancel. cancel()
            // returning true marks the end, because no completion or Error will follow.
            if (name == u"feed" && kind == UrlDownloadService::DownloadingData && !cancelled)
                cancelled = service.cancel(name);
        });
    ASSERT_TRUE(service.start(server.url(u"/slow.xml"_s), u"feed"_s).started());
    ASSERT_TRUE(waitUntil([&] { return cancelled; }));
    EXPECT_FALSE(service.isRunning(u"feed"_s));
    // Once cancelled, the name is no longer running, so a second cancel finds nothing to stop and
    // returns false.
    EXPECT_FALSE(service.cancel(u"feed"_s));
    drain();

    // The last event is still the DownloadingData that triggered the cancel, and fewer than the
    // 400 body bytes were reported, so nothing was delivered after it.
    EXPECT_EQ(eventsOf(u"feed"_s).back().kind, UrlDownloadService::DownloadingData);
    EXPECT_LT(eventsOf(u"feed"_s).back().bytesRead, 400);
    EXPECT_EQ(completionsOf(u"feed"_s), 0);

    // The name is free again.
    server.route(u"/news.xml"_s, HttpTestServer::ok(feedBody));
    download(server.url(u"/news.xml"_s));
    ASSERT_EQ(completionsOf(u"feed"_s), 1);
    EXPECT_EQ(completions.back().content, feedBody);
}

TEST_F(UrlDownloadServiceTest, StalledTransferFailsAfterTheTimeout)
{
    // A one-hour pause means data stops arriving, so the 200 ms transfer timeout set below is what
    // ends the download.
    server.route(u"/stalled.xml"_s, HttpTestServer::slow(feedBody, 10, 1h));
    service.setTransferTimeout(200ms);
    download(server.url(u"/stalled.xml"_s));

    EXPECT_EQ(eventsOf(u"feed"_s).back().kind, UrlDownloadService::Error);
    // The error text gives the timeout in milliseconds.
    EXPECT_EQ(eventsOf(u"feed"_s).back().text, u"timed out after 200 ms without data"_s);
    EXPECT_EQ(completionsOf(u"feed"_s), 0);
}

// A byte now and then restarts the transfer timeout every time; the average rate ends it.
TEST_F(UrlDownloadServiceTest, ADownloadBelowTheMinimumAverageRateFailsAndTheNextOneRuns)
{
    // Below 1000 bytes a second, judged over 300 ms, the download fails. The trickling route sends
    // a single byte at a time.
    service.setMinimumRate(1000, 300ms);
    server.route(u"/trickle.xml"_s, HttpTestServer::slow(QByteArray(100000, 'x'), 1, 20ms));
    download(server.url(u"/trickle.xml"_s));
    EXPECT_EQ(eventsOf(u"feed"_s).back().kind, UrlDownloadService::Error);
    // Only the start of the text is checked, because the rest of the message follows "in ".
    EXPECT_TRUE(eventsOf(u"feed"_s).back().text.startsWith(
        u"too slow (less than 1000 bytes a second in "_s))
        << eventsOf(u"feed"_s).back().text.toStdString();
    EXPECT_EQ(completionsOf(u"feed"_s), 0);
    EXPECT_FALSE(service.isRunning(u"feed"_s));

    // Slow but steady, and still running well past the grace time: it completes.
    const QByteArray steady(12000, 's');
    server.route(u"/steady.xml"_s, HttpTestServer::slow(steady, 400, 20ms));
    download(server.url(u"/steady.xml"_s));
    ASSERT_EQ(completionsOf(u"feed"_s), 1);
    EXPECT_EQ(completions.back().content, steady);
}

// A server that keeps sending just enough held the queue for up to 18 hours: the overall limit
// ends the download, and the next one runs.
TEST_F(UrlDownloadServiceTest, ADownloadPastItsOverallLimitFailsAndTheNextOneRuns)
{
    // The overall limit bounds the whole download regardless of data flow, so a server that keeps
    // sending still ends after 300 ms.
    service.setOverallLimit(300ms);
    server.route(u"/endless.xml"_s, HttpTestServer::slow(QByteArray(1000000, 'x'), 200, 10ms));
    download(server.url(u"/endless.xml"_s));
    EXPECT_EQ(eventsOf(u"feed"_s).back().kind, UrlDownloadService::Error);
    EXPECT_EQ(eventsOf(u"feed"_s).back().text, u"timed out after 300 ms"_s);
    EXPECT_EQ(completionsOf(u"feed"_s), 0);

    server.route(u"/news.xml"_s, HttpTestServer::ok(feedBody));
    // The same name is reused right after the failure, which shows the failed download no longer
    // holds it.
    download(server.url(u"/news.xml"_s));
    ASSERT_EQ(completionsOf(u"feed"_s), 1);
    EXPECT_EQ(completions.back().content, feedBody);
}

// A 404 and a server whose certificate nobody vouches for used to look alike to the user.
TEST_F(UrlDownloadServiceTest, AnUntrustedCertificateIsNamedAsSuch)
{
    // The self-signed certificate and key come from the test data directory, and the TLS server
    // presents them as its local identity.
    QFile certificate(QStringLiteral(BRINDLE_TEST_DATA "/tls/self_signed.crt"));
    QFile key(QStringLiteral(BRINDLE_TEST_DATA "/tls/self_signed.key"));
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
    QSslServer tls;
    tls.setSslConfiguration(configuration);
    // This server only speaks TLS and serves no routes, so the download can end only with the
    // certificate error.
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));

    download(u"https://127.0.0.1:%1/news.xml"_s.arg(tls.serverPort()));
    const QString untrusted = eventsOf(u"feed"_s).back().text;
    // A 404 from the plain server follows under the same name, so the two failures are checked
    // side by side and must read differently.
    EXPECT_TRUE(untrusted.startsWith(u"certificate not trusted ("_s)) << untrusted.toStdString();
    download(server.url(u"/missing.xml"_s));
    EXPECT_EQ(eventsOf(u"feed"_s).back().text, u"HTTP 404 Not Found"_s);
}

TEST_F(UrlDownloadServiceTest, ACompressedAnswerArrivesUnpacked)
{
    // Padding on both ends makes the body longer than feedBody alone, so an answer that dropped or
    // kept only part of it would not match.
    const QByteArray body = QByteArray(50, 'a') + feedBody + QByteArray(50, 'z');
    server.route(u"/news.xml"_s,
                 HttpTestServer::ok(gzipped(body)).header("Content-Encoding", "gzip"));
    download(server.url(u"/news.xml"_s));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].content, body);
    // The request must have offered an encoding, or the server's gzip answer would not have been
    // asked for.
    EXPECT_TRUE(server.lastRequest(u"/news.xml"_s).toLower().contains("accept-encoding: "));
    // The length announced is that of the packed bytes: no total is reported.
    for (const Event &event : eventsOf(u"feed"_s))
        EXPECT_EQ(event.bytesExpected, -1);
}

// Proxies come from the environment, as everywhere on the desktop; no_proxy is honoured.
TEST_F(UrlDownloadServiceTest, TheProxyOfTheEnvironmentIsAsked)
{
    // A name no resolver knows: only the proxy can answer for it.
    const QString remote = u"http://feeds.example.invalid/news.xml"_s;
    // The route is keyed by the full URL, because a request sent through a proxy names the
    // absolute URL rather than just the path.
    server.route(remote, HttpTestServer::ok(feedBody));
    // The proxy is the test server itself, so the hit on the remote URL shows the request went
    // through it.
    const test::ScopedEnv proxy("http_proxy", server.url(QString()).toLatin1());
    const test::ScopedEnv noProxy("no_proxy", "127.0.0.1");
    download(remote);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].content, feedBody);
    EXPECT_EQ(server.hits(remote), 1);

    // Loopback is exempt: asked directly, the path alone is the target.
    server.route(u"/direct.xml"_s, HttpTestServer::ok(feedBody));
    download(server.url(u"/direct.xml"_s));
    EXPECT_EQ(server.hits(u"/direct.xml"_s), 1);
}

} // namespace
} // namespace brindle
