#pragma once

#include "platform/curl_multi.h"
#include "platform/http_validators.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>

class QTimer;

namespace brindle {

// Fetches http and https addresses asynchronously, each under a name chosen by the caller, and
// reports the transfer through notifications delivered on the thread of this object, whose event
// loop drives the transfers (libcurl, shared by every service of the thread). Every
// request goes to the server: there is no disk cache and every request asks for the newest
// copy (Cache-Control: no-cache), so proxies must not answer from theirs either. Proxies come
// from the environment (http_proxy, https_proxy, no_proxy); certificates are checked against
// the system's store. Compressed answers (gzip, deflate, brotli, zstd) are unpacked, and the
// size limit holds for the unpacked body; an answer whose header passes 64 KiB fails. The body is
// collected in memory; nothing is written to disk here.
//
// Order within one download: Connecting (and Redirecting then Connecting again for each
// followed redirect) before any data; MimeTypeAvailable and BeginData before the first
// DownloadingData; EndData last; then either completed() or, on failure, one Error
// notification whose status text is the error value. A failed download gets no completed().
// After cancel() nothing more is delivered for that download.
//
// A download started with validators asks whether the resource changed since the answer they
// came from (If-None-Match, If-Modified-Since). A "304 Not Modified" to such a request ends it
// with notModified() in place of completed(); to a request without them, a 304 is an Error.
class UrlDownloadService : public QObject
{
    Q_OBJECT
public:
    // The numbers are those of the status codes the download control knows.
    enum StatusKind
    {
        Error = 0,
        Connecting = 2,
        Redirecting = 3,
        BeginData = 4,
        DownloadingData = 5,
        EndData = 6,
        MimeTypeAvailable = 13,
        // Never delivered: there is no cache file.
        CacheFileAvailable = 14
    };
    Q_ENUM(StatusKind)

    // Why start() refused a download.
    enum StartError
    {
        NoStartError = 0,
        InvalidUrl = 1,
        UnsupportedScheme = 2,
        NameInUse = 3
    };

    struct StartResult
    {
        StartError error = NoStartError;
        QString description;
        bool started() const { return error == NoStartError; }
    };

    static constexpr qint64 DefaultMaxBodySize = qint64(64) * 1024 * 1024;
    static constexpr std::chrono::milliseconds DefaultTransferTimeout{60000};
    // A server that sends a byte now and then keeps the transfer timeout from ever firing, so
    // every download must also keep up an average rate once it has run for a while. The rate
    // is low enough for a large feed from a slow server: 512 bytes a second is 1.8 MB an hour.
    static constexpr qint64 DefaultMinimumRate = 512; // bytes a second
    static constexpr std::chrono::milliseconds DefaultRateGrace{60000};
    // Even at the minimum rate a body of the largest size takes a day and a half: a download
    // may also be given a limit on its whole time.
    static constexpr std::chrono::milliseconds NoOverallLimit{0};

    explicit UrlDownloadService(QObject *parent = nullptr);
    ~UrlDownloadService() override;

    // Returns at once; the first notification arrives from the event loop, never inside the
    // call. Refuses an address that is not an absolute http or https URL with a host, and a
    // name already in use by a running download. Validators that are not usableValidator() are
    // not sent.
    StartResult start(const QString &url, const QString &name,
                      const brindle::HttpValidators &validators = {});
    // Stops the download of that name silently; false when none runs under it.
    bool cancel(const QString &name);
    bool isRunning(const QString &name) const;

    // A body larger than this ends the download with an error.
    qint64 maxBodySize() const { return m_maxBodySize; }
    void setMaxBodySize(qint64 bytes) { m_maxBodySize = bytes; }
    // A transfer that receives nothing for this long fails. Applies to downloads started later.
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }
    void setTransferTimeout(std::chrono::milliseconds timeout);
    // From grace after its start on, a download that has received fewer than bytesPerSecond
    // on average since its start fails. Applies to downloads started later.
    void setMinimumRate(qint64 bytesPerSecond, std::chrono::milliseconds grace);
    // A download still running this long after its start fails, however steadily it receives;
    // NoOverallLimit (the default) for none. Applies to downloads started later.
    std::chrono::milliseconds overallLimit() const { return m_overallLimit; }
    void setOverallLimit(std::chrono::milliseconds limit);

signals:
    // bytesExpected is the announced length, or -1 while none is known (always for a compressed
    // answer). For an Error the status text is the reason in words a user reads: "HTTP 404 Not
    // Found", "connection refused", "name not found", "certificate not trusted (...)", "timed
    // out after 600 s", "timed out after 60 s without data", "too slow (...)", "too large (...)".
    void progress(const QString &name, brindle::UrlDownloadService::StatusKind kind,
                  const QString &statusText, qint64 bytesRead, qint64 bytesExpected);
    // validators: those of the answer, each "" when absent or not usableValidator().
    void completed(const QString &name, qint64 bytesRead, const QByteArray &content,
                   const brindle::HttpValidators &validators);
    // The server holds what the validators sent describe; validators are those the 304 carries.
    void notModified(const QString &name, const brindle::HttpValidators &validators);

private:
    struct Download;

    Download *find(quint64 id);
    // Announces the hop's connection and hands the request to libcurl.
    void sendRequest(quint64 id);
    // What libcurl did in its last step: news for every download, then the ends.
    void onStepped(const CurlMulti::Ended &ended);
    // Announces what the callbacks collected; false when the download (or this service) is gone.
    bool announce(quint64 id);
    void finish(quint64 id, CURLcode result);
    // The answer was a redirect: announce it and request the target.
    void followRedirect(quint64 id);
    // Emits a notification; false when the download (or this service) is gone afterwards.
    bool notify(quint64 id, StatusKind kind, const QString &statusText = QString());
    // Ends the download with an Error notification carrying the reason.
    void fail(quint64 id, QString reason);
    // Fails every download that waited too long for a byte, has fallen below its minimum
    // average rate or has run past the overall limit.
    void checkTimes();
    void updateCheckInterval();

    std::shared_ptr<CurlMulti> m_multi;
    std::map<quint64, std::unique_ptr<Download>> m_downloads;
    quint64 m_lastId = 0;
    qint64 m_maxBodySize = DefaultMaxBodySize;
    std::chrono::milliseconds m_transferTimeout = DefaultTransferTimeout;
    qint64 m_minimumRate = DefaultMinimumRate;
    std::chrono::milliseconds m_rateGrace = DefaultRateGrace;
    std::chrono::milliseconds m_overallLimit = NoOverallLimit;
    QTimer *m_checkTimer;
};

} // namespace brindle
