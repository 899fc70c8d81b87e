#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <chrono>

namespace brindle {

// Why a download failed, in the words its user reads (a subscription's error line, the command
// line's output): short, lower case except for names, no library jargon.

// "HTTP 404 Not Found"; the server's own phrase when it sent a printable one, else the usual
// one for the code.
QString httpFailureText(int status, const QByteArray &reasonPhrase);
// A failure of the transfer itself. osError is the system's error number libcurl kept (0 for
// none); detail is libcurl's error buffer, which names the certificate problem.
QString transferFailureText(CURLcode code, long osError, const QByteArray &detail);
// "too large (more than 64 MiB)"
QString tooLargeText(qint64 maxBytes);
// "too slow (less than 512 bytes a second in 60 s)"
QString tooSlowText(qint64 bytesPerSecond, qint64 seconds);
// The download ran longer than its overall limit: "timed out after 600 s".
QString timedOutText(std::chrono::milliseconds limit);
// Nothing received for that long: "timed out after 60 s without data".
QString noDataText(std::chrono::milliseconds waited);
// "redirected to an address that is not downloaded: file:///etc/passwd"
QString refusedRedirectText(const QString &target);
QString tooManyRedirectsText();
QString headerTooLargeText();

} // namespace brindle
