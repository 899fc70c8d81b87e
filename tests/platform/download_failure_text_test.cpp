/*
 * Tests the functions that turn download failures into short text a user can read. They cover curl
 * error codes together with the OS error number and curl's detail message, HTTP status lines, and
 * the size and time limits. Each table maps inputs directly to the expected string.
 */
#include "platform/download_failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The two CURLE_COULDNT_CONNECT rows show that the OS error chooses the wording when the curl code
// alone is generic. For certificate failures, the detail after curl's "SSL certificate problem: "
// prefix is kept in parentheses, while a name mismatch gets fixed wording.
TEST(DownloadFailureTextTest, TransferFailuresInWordsAUserReads)
{
    const struct
    {
        CURLcode code;
        long osError;
        QByteArray detail;
        QString text;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: x.invalid", u"name not found"_s},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, "", u"connection refused"_s},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, "", u"network unreachable"_s},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "SSL certificate problem: self-signed certificate",
         u"certificate not trusted (self-signed certificate)"_s},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "SSL certificate problem: certificate has expired",
         u"certificate not trusted (certificate has expired)"_s},
        {CURLE_PEER_FAILED_VERIFICATION, 0,
         "SSL: no alternative certificate subject name matches target host name 'a.test'",
         u"certificate not trusted (made out to another name)"_s},
        {CURLE_RECV_ERROR, ECONNRESET, "", u"connection reset"_s},
        {CURLE_GOT_NOTHING, 0, "", u"connection closed without an answer"_s},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "Received HTTP/0.9 when not allowed",
         u"not an HTTP answer"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(transferFailureText(c.code, c.osError, c.detail), c.text);
    }
}

TEST(DownloadFailureTextTest, StatusAndLimits)
{
    EXPECT_EQ(httpFailureText(404, "Not Found"), u"HTTP 404 Not Found"_s);
    // HTTP/2 brings no phrase; a phrase of control characters or a novel is not shown.
    EXPECT_EQ(httpFailureText(404, ""), u"HTTP 404 Not Found"_s);
    // A phrase with an escape character is replaced by the standard phrase. For 599, which has no
    // standard phrase, an overlong phrase leaves only the number.
    EXPECT_EQ(httpFailureText(404, "Gone\x1b[2J"), u"HTTP 404 Not Found"_s);
    EXPECT_EQ(httpFailureText(599, QByteArray(200, 'x')), u"HTTP 599"_s);
    EXPECT_EQ(tooLargeText(64 * 1024 * 1024), u"too large (more than 64 MiB)"_s);
    EXPECT_EQ(noDataText(60s), u"timed out after 60 s without data"_s);
    EXPECT_EQ(timedOutText(10min), u"timed out after 600 s"_s);
    // 1500 ms is shown in milliseconds instead of being rounded to seconds, while 10 minutes is
    // shown as 600 s.
    EXPECT_EQ(timedOutText(1500ms), u"timed out after 1500 ms"_s);
}

} // namespace
} // namespace brindle
