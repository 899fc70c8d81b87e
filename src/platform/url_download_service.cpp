/*
 * Runs named HTTP and HTTPS downloads on libcurl's multi interface with one easy handle per
 * download, and follows redirects itself one hop at a time. start checks the address and queues
 * sendRequest. libcurl's header and data callbacks only fill the Download record. On each step of
 * the multi handle, onStepped turns that record into progress notifications, and turns ended
 * transfers into finish, which completes, reports notModified, follows a redirect or fails. A
 * timer checks the time and rate limits. Any emit may let a handler cancel downloads or destroy
 * the service, so code after an emit looks the download up again or checks a QPointer.
 */
#include "platform/url_download_service.h"

#include "platform/download_failure_text.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace brindle {

using namespace Qt::StringLiterals;

namespace {

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The host being connected to, with the port when the address names one.
QString connectionText(const QUrl &url)
{
    QString host = url.host();
    // An IPv6 host contains colons and is bracketed so that the port stays apart: "[::1]:8080".
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return url.port() == -1 ? host : host + u':' + QString::number(url.port());
}

constexpr int kMaxRedirects = 50;
// The status line and every header of one answer together.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;
constexpr int kNotModified = 304;

bool isRedirectStatus(int status)
{
    return status >= 300 && status < 400;
}

// Only a success brings content; the page of a redirect or an error is read and dropped.
bool isContentStatus(int status)
{
    return status >= 200 && status < 300;
}

// "HTTP/1.1 404 Not Found" into 404 and "Not Found".
void parseStatusLine(const QByteArray &line, int *status, QByteArray *phrase)
{
    // "HTTP/2 200" gives 200 and an empty phrase. A missing or non-numeric code gives 0. The
    // phrase runs from the third token's first position in the line to its end, so "Not Found"
    // keeps its inner space.
    const QList<QByteArray> parts = line.trimmed().split(' ');
    *status = parts.size() >= 2 ? parts.at(1).toInt() : 0;
    const qsizetype phraseAt = parts.size() >= 3 ? line.indexOf(parts.at(2)) : -1;
    *phrase = phraseAt < 0 ? QByteArray() : line.mid(phraseAt).trimmed();
}

} // namespace

// Everything of one download. The callbacks of libcurl only collect into it (and end the
// transfer by their return value); the service announces from the event loop.
struct UrlDownloadService::Download
{
    explicit Download(CurlMulti &owner) : multi(owner), easy(curl_easy_init()) {}
    ~Download()
    {
        // The handle joins the multi only in sendRequest and may never have joined: cancelled
        // before the queued call, or the add failed.
        if (added)
            multi.remove(easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(requestHeaders);
    }
    Download(const Download &) = delete;
    Download &operator=(const Download &) = delete;

    // What one answer's headers said; an interim answer (100 Continue) leaves nothing behind.
    void resetAnswer()
    {
        // Called on every status line, so the headers of an interim 1xx answer never reach the
        // final one.
        headersDone = false;
        location.clear();
        contentType.clear();
        etag.clear();
        lastModified.clear();
        encoded = false;
        contentLength = -1;
    }

    // Resets only what belongs to one answer. received, redirects, dataBegun and started span all
    // hops, so the limits and the rate check cover the whole download.
    void startHop(const QUrl &target)
    {
        url = target;
        status = 0;
        phrase.clear();
        resetAnswer();
        headerBytes = 0;
        body.clear();
        discarded = 0;
        bytesExpected = -1;
        announcedBytes = 0;
        mimeTypeReported = false;
        lastActivityMs = started.elapsed();
    }

    // The answer's validators, "" where absent or not usable.
    HttpValidators answerValidators() const
    {
        // fromLatin1 maps each header byte to one character, as HttpValidators requires;
        // usableValidator blanks values that are too long or hold control bytes.
        return {usableValidator(QString::fromLatin1(etag)),
                usableValidator(QString::fromLatin1(lastModified))};
    }

    // The options every hop of the download is requested with.
    void configure();
    void takeHeader(const QByteArray &line);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onData(char *data, size_t size, size_t count, void *self);

    CurlMulti &multi;
    CURL *easy;
    bool added = false;
    curl_slist *requestHeaders = nullptr;
    // Filled by libcurl when a transfer fails, and read by finish for the failure text.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    QString name;
    HttpValidators conditions; // usable ones only
    // Bounds both the kept body and the dropped bodies of non-success answers.
    qint64 maxBodySize = 0;
    int redirects = 0;
    // Per download, not per hop: BeginData goes out once even across redirects.
    bool dataBegun = false;
    // Set by a callback that ended the transfer itself: why.
    QString failure;

    // The hop under way.
    QUrl url;
    int status = 0;
    QByteArray phrase;
    QByteArray location;
    QByteArray contentType;
    QByteArray etag;
    QByteArray lastModified;
    bool encoded = false;
    qint64 contentLength = -1;
    qint64 headerBytes = 0;
    bool headersDone = false;
    QByteArray body;
    qint64 discarded = 0;
    qint64 bytesExpected = -1;
    // The body size at the last DownloadingData, so a step without new bytes sends nothing.
    qint64 announcedBytes = 0;
    bool mimeTypeReported = false;

    QElapsedTimer started;
    qint64 lastActivityMs = 0;
    // Every byte received, redirects and error pages included.
    qint64 received = 0;
    // The limits are copied at start, so the setters affect only later downloads.
    qint64 minimumRate = 0;
    std::chrono::milliseconds rateGrace{0};
    std::chrono::milliseconds transferTimeout{0};
    std::chrono::milliseconds overallLimit{0};
};

void UrlDownloadService::Download::takeHeader(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    // No colon, or an empty field name: not a header this code uses.
    if (colon <= 0)
        return;
    const QByteArray field = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (field == "location")
        location = value;
    else if (field == "content-type")
        contentType = value;
    else if (field == "etag")
        etag = value;
    else if (field == "last-modified")
        lastModified = value;
    else if (field == "content-encoding")
        encoded = !value.isEmpty() && value.toLower() != "identity";
    else if (field == "content-length") {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        // An unparsable or negative length counts as unknown (-1), which never trips the size
        // check.
        contentLength = ok && length >= 0 ? length : -1;
    }
}

void UrlDownloadService::Download::configure()
{
    // Every redirect is looked at here, one request per hop, so that each is announced before
    // it is followed and a cancel in between simply sends nothing more.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Combined with following no redirects, only web addresses are ever requested.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 0L);
    // The empty string makes libcurl offer every encoding it supports and decode it, so onData
    // sees unpacked bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // whatever the library can unpack
    // Keeps a proxy's CONNECT answer out of onHeader, where its status line would pass for the
    // server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Download::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Download::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Asks caches along the way to revalidate rather than serve a stored copy.
    curl_slist *headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // Sent on every hop: they describe the resource, wherever it is served from.
    const auto addHeader = [&headers](const char *field, const QString &value) {
        if (!value.isEmpty())
            headers = curl_slist_append(headers, QByteArray(field + value.toLatin1()).constData());
    };
    addHeader("If-None-Match: ", conditions.etag);
    addHeader("If-Modified-Since: ", conditions.lastModified);
    // libcurl uses the list without copying it, so it lives as long as the handle and is freed in
    // the destructor.
    requestHeaders = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
}

size_t UrlDownloadService::Download::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *download = static_cast<Download *>(self);
    // Called once per header line, status line and final blank line included. Returning anything
    // but bytes aborts the transfer, so failure is set first for finish to report.
    const size_t bytes = size * count;
    download->lastActivityMs = download->started.elapsed();
    download->headerBytes += qint64(bytes);
    if (download->headerBytes > kMaxHeaderBytes) {
        download->failure = headerTooLargeText();
        return 0;
    }
    const QByteArray line(data, qsizetype(bytes));
    if (line.startsWith("HTTP/")) {
        download->resetAnswer();
        parseStatusLine(line, &download->status, &download->phrase);
        return bytes;
    }
    if (line.trimmed().isEmpty()) {
        // The blank line after a 1xx answer does not end the headers, since its status is below
        // 200.
        if (download->status >= 200)
            download->headersDone = true;
        // Example: a 200 announcing 100 MiB against a 64 MiB limit fails before any body arrives.
        if (download->headersDone && isContentStatus(download->status) &&
            download->contentLength > download->maxBodySize) {
            download->failure = tooLargeText(download->maxBodySize);
            return 0;
        }
        return bytes;
    }
    download->takeHeader(line);
    return bytes;
}

size_t UrlDownloadService::Download::onData(char *data, size_t size, size_t count, void *self)
{
    auto *download = static_cast<Download *>(self);
    const qint64 bytes = qint64(size * count);
    download->lastActivityMs = download->started.elapsed();
    download->received += bytes;
    // Redirect pages, error pages and a 304 body are counted toward received but dropped.
    if (!isContentStatus(download->status)) {
        // Not content: forgotten, within the same limit.
        download->discarded += bytes;
        if (download->discarded > download->maxBodySize) {
            download->failure = httpFailureText(download->status, download->phrase);
            return 0;
        }
        return size_t(bytes);
    }
    // The unpacked bytes of a compressed answer count: no small answer unpacks into a huge one.
    if (bytes > download->maxBodySize - download->body.size()) {
        download->failure = tooLargeText(download->maxBodySize);
        return 0;
    }
    // Only the first chunk of an uncompressed answer with a known, positive length reserves.
    if (download->body.isEmpty() && !download->encoded && download->contentLength > 0) {
        // Room for the whole answer at once, rather than growing and copying it chunk by chunk;
        // no more than a large feed, whatever the server announces.
        constexpr qint64 kMostReserved = 4 * 1024 * 1024;
        download->body.reserve(
            qMin(qMin(download->contentLength, download->maxBodySize), kMostReserved));
    }
    download->body.append(data, bytes);
    return size_t(bytes);
}

UrlDownloadService::UrlDownloadService(QObject *parent)
    : QObject(parent), m_multi(CurlMulti::forThisThread()), m_checkTimer(new QTimer(this))
{
    connect(m_multi.get(), &CurlMulti::stepped, this, &UrlDownloadService::onStepped);
    connect(m_checkTimer, &QTimer::timeout, this, &UrlDownloadService::checkTimes);
    updateCheckInterval();
}

UrlDownloadService::~UrlDownloadService()
{
    // Disconnected first, so that no step notification reaches the service while its downloads are
    // torn down.
    disconnect(m_multi.get(), nullptr, this, nullptr);
    // The transfers go before the multi handle they are part of.
    m_downloads.clear();
}

void UrlDownloadService::setMinimumRate(qint64 bytesPerSecond, std::chrono::milliseconds grace)
{
    m_minimumRate = bytesPerSecond;
    m_rateGrace = grace;
    updateCheckInterval();
}

void UrlDownloadService::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_transferTimeout = timeout;
    updateCheckInterval();
}

void UrlDownloadService::setOverallLimit(std::chrono::milliseconds limit)
{
    m_overallLimit = limit;
    updateCheckInterval();
}

void UrlDownloadService::updateCheckInterval()
{
    // Looked at often enough that a failing download ends soon after it falls behind.
    qint64 shortest = std::min<qint64>(m_rateGrace.count(), m_transferTimeout.count());
    if (m_overallLimit.count() > 0)
        shortest = std::min<qint64>(shortest, m_overallLimit.count());
    m_checkTimer->setInterval(int(std::clamp<qint64>(shortest / 10, 10, 1000)));
}

void UrlDownloadService::checkTimes()
{
    // Collected first: fail erases from m_downloads and emits, which would break this loop.
    std::vector<std::pair<quint64, QString>> failing;
    for (const auto &[id, download] : m_downloads) {
        const qint64 elapsed = download->started.elapsed();
        // One reason per download, in this order: overall limit, then idle time, then rate.
        if (download->overallLimit.count() > 0 && elapsed >= download->overallLimit.count())
            failing.emplace_back(id, timedOutText(download->overallLimit));
        else if (download->transferTimeout.count() > 0 &&
                 elapsed - download->lastActivityMs >= download->transferTimeout.count())
            failing.emplace_back(id, noDataText(download->transferTimeout));
        else if (download->minimumRate > 0 && elapsed >= download->rateGrace.count() &&
                 download->received * 1000 < download->minimumRate * elapsed)
            failing.emplace_back(id, tooSlowText(download->minimumRate, elapsed / 1000));
    }
    const QPointer<UrlDownloadService> alive(this);
    for (const auto &[id, reason] : failing) {
        fail(id, reason);
        // A handler of the failure may have destroyed the service.
        if (!alive)
            return;
    }
    // Restarted by the next start.
    if (m_downloads.empty())
        m_checkTimer->stop();
}

UrlDownloadService::StartResult UrlDownloadService::start(const QString &url, const QString &name,
                                                          const HttpValidators &validators)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || parsed.isRelative())
        return {InvalidUrl, u"Invalid address: "_s + url};
    if (!isWebScheme(parsed))
        return {UnsupportedScheme,
                u"Unsupported address (only http and https are downloaded): "_s + url};
    if (parsed.host().isEmpty())
        return {InvalidUrl, u"Address without a host: "_s + url};
    // Names are unique among running downloads because every notification and cancel goes by name.
    if (isRunning(name))
        return {NameInUse, u"A download is already running under the name "_s + name};

    // Ids only grow and are never reused, so the queued sendRequest of a cancelled download finds
    // nothing.
    const quint64 id = ++m_lastId;
    auto download = std::make_unique<Download>(*m_multi);
    download->name = name;
    download->conditions = {usableValidator(validators.etag),
                            usableValidator(validators.lastModified)};
    download->maxBodySize = m_maxBodySize;
    download->minimumRate = m_minimumRate;
    download->rateGrace = m_rateGrace;
    download->transferTimeout = m_transferTimeout;
    download->overallLimit = m_overallLimit;
    download->started.start();
    download->startHop(parsed);

    // After conditions are set, since configure builds the conditional headers from them. The
    // Download sits in a unique_ptr, so the this pointer given to libcurl stays valid after the
    // move into the map.
    download->configure();

    m_downloads.emplace(id, std::move(download));
    if (!m_checkTimer->isActive())
        m_checkTimer->start();
    // The caller finishes its own bookkeeping before the first notification arrives.
    QMetaObject::invokeMethod(
        this, [this, id] { sendRequest(id); }, Qt::QueuedConnection);
    return {};
}

bool UrlDownloadService::cancel(const QString &name)
{
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        if (it->second->name == name) {
            // Destroying the Download takes its handle out of the multi; no notification is sent.
            m_downloads.erase(it);
            return true;
        }
    }
    return false;
}

bool UrlDownloadService::isRunning(const QString &name) const
{
    return std::any_of(m_downloads.begin(), m_downloads.end(),
                       [&](const auto &entry) { return entry.second->name == name; });
}

UrlDownloadService::Download *UrlDownloadService::find(quint64 id)
{
    const auto it = m_downloads.find(id);
    return it == m_downloads.end() ? nullptr : it->second.get();
}

void UrlDownloadService::sendRequest(quint64 id)
{
    Download *download = find(id);
    // A handler of Connecting may cancel the download, so it is looked up again afterwards.
    if (!download || !notify(id, Connecting, connectionText(download->url)))
        return;
    download = find(id);
    download->lastActivityMs = download->started.elapsed();
    curl_easy_setopt(download->easy, CURLOPT_URL, download->url.toEncoded().constData());
    download->added = m_multi->add(download->easy);
    if (!download->added)
        fail(id, transferFailureText(CURLE_FAILED_INIT, 0, QByteArray()));
}

void UrlDownloadService::onStepped(const CurlMulti::Ended &ended)
{
    // Ids are copied first, because announce emits and handlers may start or cancel downloads.
    std::vector<quint64> ids;
    ids.reserve(m_downloads.size());
    for (const auto &entry : m_downloads)
        ids.push_back(entry.first);
    const QPointer<UrlDownloadService> alive(this);
    for (const quint64 id : ids) {
        // Every download is announced on each step, not only the ended ones, so progress follows
        // the data as it arrives.
        announce(id);
        if (!alive)
            return;
    }
    for (const auto &[easy, result] : ended) {
        const auto it = std::find_if(m_downloads.begin(), m_downloads.end(), [&](const auto &e) {
            // Only a handle still in the multi matches; a download already finished or cancelled
            // is skipped.
            return e.second->easy == easy && e.second->added;
        });
        if (it == m_downloads.end())
            continue;
        finish(it->first, result);
        if (!alive)
            return;
    }
}

bool UrlDownloadService::announce(quint64 id)
{
    Download *download = find(id);
    // Nothing to announce before a success's headers are complete; true means the download still
    // exists.
    if (!download || !download->headersDone || !isContentStatus(download->status))
        return download != nullptr;
    if (!download->mimeTypeReported) {
        download->mimeTypeReported = true;
        // The announced length is that of the packed bytes when the answer is compressed.
        download->bytesExpected = download->encoded ? -1 : download->contentLength;
        const QString mimeType =
            QString::fromLatin1(download->contentType).section(u';', 0, 0).trimmed();
        if (!mimeType.isEmpty() && !notify(id, MimeTypeAvailable, mimeType))
            return false;
        download = find(id);
    }
    if (download->body.size() <= download->announcedBytes)
        return true;
    download->announcedBytes = download->body.size();
    if (!download->dataBegun) {
        download->dataBegun = true;
        if (!notify(id, BeginData))
            return false;
    }
    return notify(id, DownloadingData);
}

void UrlDownloadService::finish(quint64 id, CURLcode result)
{
    Download *download = find(id);
    // The handle leaves the multi before any notification, and added is cleared, so a later cancel
    // or destructor does not remove it again.
    m_multi->remove(download->easy);
    download->added = false;
    // A failure set by a callback outranks libcurl's result, which would only name the aborted
    // write.
    if (!download->failure.isEmpty()) {
        fail(id, download->failure);
        return;
    }
    const int status = download->status;
    // Without conditions a 304 goes on to the checks below like any other 3xx.
    if (status == kNotModified && result == CURLE_OK && !download->conditions.isEmpty()) {
        const QString name = download->name;
        const HttpValidators validators = download->answerValidators();
        m_downloads.erase(id);
        emit notModified(name, validators);
        return;
    }
    // A 3xx without Location falls through to the HTTP failure below.
    if (isRedirectStatus(status) && !download->location.isEmpty()) {
        followRedirect(id);
        return;
    }
    if (result != CURLE_OK || !isContentStatus(status)) {
        long osError = 0;
        curl_easy_getinfo(download->easy, CURLINFO_OS_ERRNO, &osError);
        // A non-success status is reported as HTTP. Status 0 (no answer) or a transfer error under
        // a success is reported by libcurl's code, OS error and error buffer.
        fail(id, status != 0 && !isContentStatus(status)
                     ? httpFailureText(status, download->phrase)
                     : transferFailureText(result, osError, download->errorBuffer));
        return;
    }
    // EndData pairs with BeginData: a success with an empty body completes without either.
    if (download->dataBegun && !notify(id, EndData))
        return;

    const auto it = m_downloads.find(id);
    const QString name = it->second->name;
    // The body is moved out before the record is erased, sparing a copy.
    const QByteArray content = std::move(it->second->body);
    const HttpValidators validators = it->second->answerValidators();
    m_downloads.erase(it);
    emit completed(name, content.size(), content, validators);
}

void UrlDownloadService::followRedirect(quint64 id)
{
    Download *download = find(id);
    const QUrl next = download->url.resolved(QUrl::fromEncoded(download->location));
    if (!isWebScheme(next) || next.host().isEmpty()) {
        fail(id, refusedRedirectText(next.toString()));
        return;
    }
    // Counted before the check, so the 51st redirect fails.
    if (++download->redirects > kMaxRedirects) {
        fail(id, tooManyRedirectsText());
        return;
    }
    // Reset before Redirecting, so that notification reports zero bytes and an unknown size for
    // the new hop; sendRequest then sets the new URL on the same handle and adds it again.
    download->startHop(next);
    if (notify(id, Redirecting, next.toString()))
        sendRequest(id);
}

bool UrlDownloadService::notify(quint64 id, StatusKind kind, const QString &statusText)
{
    const Download *download = find(id);
    if (!download)
        return false;
    const QPointer<UrlDownloadService> alive(this);
    emit progress(download->name, kind, statusText, download->body.size(), download->bytesExpected);
    // True only when the service survived the handlers and the download still exists.
    return alive && find(id);
}

void UrlDownloadService::fail(quint64 id, QString reason)
{
    const auto it = m_downloads.find(id);
    if (it == m_downloads.end())
        return;
    const QString name = it->second->name;
    const qint64 bytesRead = it->second->body.size();
    const qint64 bytesExpected = it->second->bytesExpected;
    // Removed first, so that a handler may start a new download under the same name.
    m_downloads.erase(it);
    // The Error notification is the last one under that name for this download.
    emit progress(name, Error, reason, bytesRead, bytesExpected);
}

} // namespace brindle
