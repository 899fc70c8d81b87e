#include "platform/url_download_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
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
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return url.port() == -1 ? host : host + u':' + QString::number(url.port());
}

int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Qt's own default limit.
constexpr int maxRedirects = 50;

// "600 s", or "200 ms" below a second or off the whole second.
QString durationText(std::chrono::milliseconds duration)
{
    if (duration.count() >= 1000 && duration.count() % 1000 == 0)
        return QString::number(duration.count() / 1000) + u" s"_s;
    return QString::number(duration.count()) + u" ms"_s;
}

bool isRedirectStatus(int status)
{
    return status >= 300 && status < 400;
}

// "404 Not Found" for an HTTP answer that is not a success, else the network error.
QString failureText(const QNetworkReply *reply)
{
    const int status = httpStatus(reply);
    if (status != 0 && (status < 200 || status >= 300)) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        return reason.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + reason;
    }
    return reply->errorString();
}

HttpValidators validatorsOf(const QNetworkReply *reply)
{
    return {usableValidator(QString::fromLatin1(reply->rawHeader("ETag"))),
            usableValidator(QString::fromLatin1(reply->rawHeader("Last-Modified")))};
}

constexpr int kNotModified = 304;

// The media type of a Content-Type header, without its parameters.
QString mimeTypeOf(const QNetworkReply *reply)
{
    return QString::fromLatin1(reply->rawHeader("Content-Type")).section(u';', 0, 0).trimmed();
}

} // namespace

UrlDownloadService::UrlDownloadService(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_limitTimer(new QTimer(this))
{
    // No cache is ever set on the manager: every answer comes from the server.
    m_manager->setCache(nullptr);
    connect(m_limitTimer, &QTimer::timeout, this, &UrlDownloadService::checkLimits);
    setMinimumRate(m_minimumRate, m_rateGrace);
}

void UrlDownloadService::setMinimumRate(qint64 bytesPerSecond, std::chrono::milliseconds grace)
{
    m_minimumRate = bytesPerSecond;
    m_rateGrace = grace;
}

void UrlDownloadService::setOverallLimit(std::chrono::milliseconds limit)
{
    m_overallLimit = limit;
}

void UrlDownloadService::watchLimits()
{
    qint64 shortest = 0;
    for (const auto &entry : m_downloads) {
        const Download &download = entry.second;
        for (const qint64 limit : {download.minimumRate > 0 ? download.rateGrace.count() : 0,
                                   download.overallLimit.count()}) {
            if (limit > 0 && (shortest == 0 || limit < shortest))
                shortest = limit;
        }
    }
    if (shortest == 0) {
        m_limitTimer->stop();
        return;
    }
    // Looked at often enough that a failing download ends soon after it falls behind.
    const int interval = int(std::clamp<qint64>(shortest / 10, 10, 1000));
    if (!m_limitTimer->isActive() || m_limitTimer->interval() > interval)
        m_limitTimer->start(interval);
}

void UrlDownloadService::checkLimits()
{
    std::vector<std::pair<quint64, QString>> failed;
    for (const auto &[id, download] : m_downloads) {
        const qint64 elapsed = download.started.elapsed();
        const qint64 limit = download.overallLimit.count();
        if (limit > 0 && elapsed >= limit) {
            failed.emplace_back(id, u"timed out after "_s + durationText(download.overallLimit));
        } else if (download.minimumRate > 0 && elapsed >= download.rateGrace.count() &&
                   download.received * 1000 < download.minimumRate * elapsed) {
            failed.emplace_back(
                id, u"too slow (less than %1 bytes a second in %2 s)"_s.arg(download.minimumRate)
                        .arg(elapsed / 1000));
        }
    }
    for (const auto &[id, reason] : failed)
        fail(id, reason);
    watchLimits();
}

UrlDownloadService::~UrlDownloadService()
{
    for (auto &entry : m_downloads)
        dropReply(entry.second.reply, this);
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
    if (isRunning(name))
        return {NameInUse, u"A download is already running under the name "_s + name};

    const quint64 id = ++m_lastId;
    Download &download = m_downloads[id];
    download.name = name;
    download.url = parsed;
    download.conditions = {usableValidator(validators.etag),
                           usableValidator(validators.lastModified)};
    download.started.start();
    download.minimumRate = m_minimumRate;
    download.rateGrace = m_rateGrace;
    download.overallLimit = m_overallLimit;
    watchLimits();
    // The caller finishes its own bookkeeping before the first notification arrives.
    QMetaObject::invokeMethod(
        this, [this, id] { sendRequest(id); }, Qt::QueuedConnection);
    return {};
}

bool UrlDownloadService::cancel(const QString &name)
{
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        if (it->second.name == name) {
            QNetworkReply *reply = it->second.reply;
            m_downloads.erase(it);
            dropReply(reply, this);
            return true;
        }
    }
    return false;
}

bool UrlDownloadService::isRunning(const QString &name) const
{
    for (const auto &entry : m_downloads) {
        if (entry.second.name == name)
            return true;
    }
    return false;
}

UrlDownloadService::Download *UrlDownloadService::find(quint64 id)
{
    const auto it = m_downloads.find(id);
    return it == m_downloads.end() ? nullptr : &it->second;
}

void UrlDownloadService::sendRequest(quint64 id)
{
    Download *download = find(id);
    if (!download || !notify(id, Connecting, connectionText(download->url)))
        return;
    download = find(id);

    QNetworkRequest request(download->url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed here, one request per hop, so that each is announced before it
    // is followed and a cancel in between simply sends nothing more. (Qt 6.4's user-verified
    // policy loses the answer after the second allowed redirect: the reply ends with status
    // 100 and no body.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(m_transferTimeout.count()));
    // Sent on every hop: they describe the resource, wherever it is served from.
    if (!download->conditions.etag.isEmpty())
        request.setRawHeader("If-None-Match", download->conditions.etag.toLatin1());
    if (!download->conditions.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", download->conditions.lastModified.toLatin1());

    QNetworkReply *reply = m_manager->get(request);
    download->reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] { onMetaDataChanged(id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id] { onReadyRead(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id] { onFinished(id); });
    // Not ignored: only noted, so that a failed handshake can say what was wrong.
    connect(reply, &QNetworkReply::sslErrors, this, [this, id](const QList<QSslError> &errors) {
        Download *failing = find(id);
        if (failing && !errors.isEmpty() && failing->certificateProblem.isEmpty())
            failing->certificateProblem = errors.first().errorString();
    });
}

void UrlDownloadService::onMetaDataChanged(quint64 id)
{
    Download *download = find(id);
    if (!download)
        return;
    const QNetworkReply *reply = download->reply;
    const int status = httpStatus(reply);
    // The headers of a redirect or an error page say nothing about the content: the reply's
    // end decides. (Aborting here would race with the error Qt itself is about to report.)
    if (isRedirectStatus(status) || status >= 400)
        return;
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    download->bytesExpected = known ? announced : -1;
    if (download->bytesExpected > m_maxBodySize) {
        fail(id, tooLargeText());
        return;
    }
    const QString mimeType = mimeTypeOf(reply);
    if (!download->mimeTypeReported && !mimeType.isEmpty()) {
        download->mimeTypeReported = true;
        notify(id, MimeTypeAvailable, mimeType);
    }
}

void UrlDownloadService::onReadyRead(quint64 id)
{
    if (!takeAvailableData(id))
        return;
    Download *download = find(id);
    if (download->dataBegun)
        notify(id, DownloadingData);
}

bool UrlDownloadService::takeAvailableData(quint64 id)
{
    Download *download = find(id);
    if (!download)
        return false;
    QNetworkReply *reply = download->reply;
    const int status = httpStatus(reply);
    if (isRedirectStatus(status) || status >= 400) {
        // Not content: read and forget, within the same limit.
        const qint64 dropped = reply->readAll().size();
        download->discarded += dropped;
        download->received += dropped;
        if (download->discarded > m_maxBodySize) {
            fail(id, failureText(reply));
            return false;
        }
        return true;
    }
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return true;
    if (available > m_maxBodySize - download->body.size()) {
        fail(id, tooLargeText());
        return false;
    }
    download->body += reply->read(available);
    download->received += available;
    if (!download->dataBegun) {
        download->dataBegun = true;
        return notify(id, BeginData);
    }
    return true;
}

void UrlDownloadService::followRedirect(quint64 id, const QUrl &target)
{
    Download *download = find(id);
    const QUrl next = download->url.resolved(target);
    if (!isWebScheme(next) || next.host().isEmpty()) {
        fail(id, u"Redirected to an address that is not downloaded: "_s + next.toString());
        return;
    }
    if (++download->redirects > maxRedirects) {
        fail(id, u"Too many redirects"_s);
        return;
    }
    QNetworkReply *finished = download->reply;
    download->reply = nullptr;
    dropReply(finished, this);
    download->url = next;
    download->body.clear();
    download->discarded = 0;
    download->bytesExpected = -1;
    if (notify(id, Redirecting, next.toString()))
        sendRequest(id);
}

void UrlDownloadService::onFinished(quint64 id)
{
    Download *download = find(id);
    if (!download)
        return;
    QNetworkReply *reply = download->reply;
    if (httpStatus(reply) == kNotModified && reply->error() == QNetworkReply::NoError &&
        !download->conditions.isEmpty()) {
        const QString name = download->name;
        const HttpValidators validators = validatorsOf(reply);
        m_downloads.erase(id);
        dropReply(reply, this);
        emit notModified(name, validators);
        return;
    }
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (isRedirectStatus(httpStatus(reply)) && !target.isEmpty()) {
        followRedirect(id, target);
        return;
    }
    if (reply->error() != QNetworkReply::NoError || httpStatus(reply) < 200 ||
        httpStatus(reply) >= 300) {
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            fail(id, u"timed out after "_s + durationText(m_transferTimeout) + u" without data"_s);
        } else if (reply->error() == QNetworkReply::SslHandshakeFailedError &&
                   !download->certificateProblem.isEmpty()) {
            fail(id, u"certificate not trusted ("_s + download->certificateProblem + u')');
        } else {
            fail(id, failureText(reply));
        }
        return;
    }
    if (!takeAvailableData(id))
        return;
    if (find(id)->dataBegun && !notify(id, EndData))
        return;

    const auto it = m_downloads.find(id);
    const QString name = it->second.name;
    const QByteArray content = std::move(it->second.body);
    const HttpValidators validators = validatorsOf(reply);
    m_downloads.erase(it);
    dropReply(reply, this);
    emit completed(name, content.size(), content, validators);
}

bool UrlDownloadService::notify(quint64 id, StatusKind kind, const QString &statusText)
{
    const Download *download = find(id);
    if (!download)
        return false;
    const QPointer<UrlDownloadService> alive(this);
    emit progress(download->name, kind, statusText, download->body.size(), download->bytesExpected);
    return alive && find(id);
}

void UrlDownloadService::fail(quint64 id, const QString &errorValue)
{
    const auto it = m_downloads.find(id);
    if (it == m_downloads.end())
        return;
    const Download download = it->second;
    m_downloads.erase(it);
    // Removed first, so that a handler may start a new download under the same name.
    dropReply(download.reply, this);
    emit progress(download.name, Error, errorValue, download.body.size(), download.bytesExpected);
}

QString UrlDownloadService::tooLargeText() const
{
    if (m_maxBodySize % (1024 * 1024) == 0)
        return u"too large (more than %1 MiB)"_s.arg(m_maxBodySize / (1024 * 1024));
    return u"too large (more than %1 bytes)"_s.arg(m_maxBodySize);
}

void UrlDownloadService::dropReply(QNetworkReply *reply, QObject *receiver)
{
    if (!reply)
        return;
    // abort() emits finished() inside the call: disconnect first so it reaches nobody.
    QObject::disconnect(reply, nullptr, receiver, nullptr);
    reply->abort();
    reply->deleteLater();
}

} // namespace brindle
