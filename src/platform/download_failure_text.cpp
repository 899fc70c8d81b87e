/*
 * Turns download failures into short English texts for the user. It covers HTTP statuses, libcurl
 * result codes read together with the system error number and libcurl's detail message, and the
 * limits the downloader keeps on size, speed, time, redirects and header size. Small helpers pick
 * a phrase or format a duration, and the public functions put the texts together from them.
 */
#include "platform/download_failure_text.h"

#include <cerrno>

namespace brindle {

using namespace Qt::StringLiterals;

namespace {

// The phrases of the codes a feed reader meets, for answers that bring none (HTTP/2 has none).
QString usualPhrase(int status)
{
    // Used only when the server's own phrase is missing or unusable; statuses not listed give an
    // empty phrase.
    switch (status) {
    case 301:
        return u"Moved Permanently"_s;
    case 302:
        return u"Found"_s;
    case 304:
        return u"Not Modified"_s;
    case 400:
        return u"Bad Request"_s;
    case 401:
        return u"Unauthorized"_s;
    case 403:
        return u"Forbidden"_s;
    case 404:
        return u"Not Found"_s;
    case 410:
        return u"Gone"_s;
    case 429:
        return u"Too Many Requests"_s;
    case 500:
        return u"Internal Server Error"_s;
    case 502:
        return u"Bad Gateway"_s;
    case 503:
        return u"Service Unavailable"_s;
    case 504:
        return u"Gateway Timeout"_s;
    default:
        return QString();
    }
}

// A phrase a server sent, when it is short printable text.
QString printablePhrase(const QByteArray &phrase)
{
    // Accepted only if, once trimmed, it has at most 64 bytes, all of them printable ASCII. Bytes
    // of 0x80 and above fail one of the two tests whether char is signed or not. Otherwise the
    // result is empty, so the caller falls back to usualPhrase.
    const QByteArray trimmed = phrase.trimmed();
    if (trimmed.size() > 64)
        return QString();
    for (const char c : trimmed) {
        if (c < 0x20 || c > 0x7e)
            return QString();
    }
    return QString::fromLatin1(trimmed);
}

QString durationText(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    // Whole seconds are shown as seconds: 30000 gives "30 s", while 1500 stays "1500 ms" and 0
    // gives "0 ms".
    if (ms >= 1000 && ms % 1000 == 0)
        return u"%1 s"_s.arg(ms / 1000);
    return u"%1 ms"_s.arg(ms);
}

QString certificateText(const QByteArray &detail)
{
    static const QByteArray problem = "SSL certificate problem: ";
    // libcurl's reason after that prefix goes in parentheses, e.g. "SSL certificate problem:
    // self-signed certificate" gives "certificate not trusted (self-signed certificate)".
    const qsizetype at = detail.indexOf(problem);
    if (at >= 0)
        return u"certificate not trusted ("_s +
               QString::fromLatin1(detail.mid(at + problem.size()).trimmed()) + u')';
    if (detail.contains("subject name") || detail.contains("does not match"))
        return u"certificate not trusted (made out to another name)"_s;
    return u"certificate not trusted"_s;
}

QString connectText(long osError)
{
    // osError is the system error number of the failed connect; any other number gets the general
    // text.
    switch (osError) {
    case ECONNREFUSED:
        return u"connection refused"_s;
    case ENETUNREACH:
        return u"network unreachable"_s;
    case EHOSTUNREACH:
        return u"host unreachable"_s;
    case ETIMEDOUT:
        return u"timed out while connecting"_s;
    default:
        return u"could not connect"_s;
    }
}

} // namespace

QString httpFailureText(int status, const QByteArray &reasonPhrase)
{
    // The server's phrase wins over the usual one: 404 with an empty phrase gives "HTTP 404 Not
    // Found", and 418 with none gives just "HTTP 418".
    QString phrase = printablePhrase(reasonPhrase);
    if (phrase.isEmpty())
        phrase = usualPhrase(status);
    const QString code = u"HTTP "_s + QString::number(status);
    return phrase.isEmpty() ? code : code + u' ' + phrase;
}

QString transferFailureText(CURLcode code, long osError, const QByteArray &detail)
{
    // Codes not listed fall back to libcurl's own message for the code.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return u"name not found"_s;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return u"proxy name not found"_s;
    case CURLE_COULDNT_CONNECT:
        return connectText(osError);
    case CURLE_PEER_FAILED_VERIFICATION:
        return certificateText(detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return u"secure connection failed"_s;
    case CURLE_GOT_NOTHING:
        return u"connection closed without an answer"_s;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // Only ECONNRESET, a reset by the peer, is told apart; every other system error is
        // "connection broken".
        return osError == ECONNRESET ? u"connection reset"_s : u"connection broken"_s;
    case CURLE_PARTIAL_FILE:
        return u"connection closed before the end"_s;
    case CURLE_UNSUPPORTED_PROTOCOL: // an HTTP/0.9 answer: no status line, no headers
    case CURLE_WEIRD_SERVER_REPLY:
        return u"not an HTTP answer"_s;
    case CURLE_BAD_CONTENT_ENCODING:
        return u"damaged compressed answer"_s;
    case CURLE_OPERATION_TIMEDOUT:
        return u"timed out"_s;
    case CURLE_TOO_MANY_REDIRECTS:
        // The same text as the downloader's own redirect limit, so both cases read alike.
        return tooManyRedirectsText();
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return u"HTTP/2 error"_s;
    case CURLE_OUT_OF_MEMORY:
        return u"out of memory"_s;
    default:
        return QString::fromUtf8(curl_easy_strerror(code));
    }
}

QString tooLargeText(qint64 maxBytes)
{
    // Exact multiples of a mebibyte use MiB: 10485760 gives "more than 10 MiB", and 1000000 gives
    // "more than 1000000 bytes". A limit of 0 also passes the test and reads "0 MiB".
    if (maxBytes % (1024 * 1024) == 0)
        return u"too large (more than %1 MiB)"_s.arg(maxBytes / (1024 * 1024));
    return u"too large (more than %1 bytes)"_s.arg(maxBytes);
}

QString tooSlowText(qint64 bytesPerSecond, qint64 seconds)
{
    return u"too slow (less than %1 bytes a second in %2 s)"_s.arg(bytesPerSecond).arg(seconds);
}

QString timedOutText(std::chrono::milliseconds limit)
{
    return u"timed out after "_s + durationText(limit);
}

QString noDataText(std::chrono::milliseconds waited)
{
    // E.g. 15000 ms gives "timed out after 15 s without data".
    return timedOutText(waited) + u" without data"_s;
}

QString refusedRedirectText(const QString &target)
{
    // The target is appended as given, with no shortening or escaping.
    return u"redirected to an address that is not downloaded: "_s + target;
}

QString tooManyRedirectsText()
{
    return u"too many redirects"_s;
}

QString headerTooLargeText()
{
    return u"header too large"_s;
}

} // namespace brindle
