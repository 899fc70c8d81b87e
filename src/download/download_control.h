#pragma once

#include "platform/http_validators.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <utility>

namespace brindle {

class UrlDownloadService;
class MessageBoxSink;

// The codes DLError reports.
enum DownloadError : qint32
{
    DownloadUnavailable = 1, // the download could not start
    DownloadRedirected = 2,  // redirected while FailOnRedirect is set
    ZeroBytesReturned = 3,
    FileSaveError = 4,
    UnknownDownloadError = 99 // the transfer failed (HTTP error, network error, ...)
};

// The kind of failure a code stands for, as messages name it ("Unknown Error" for 99); "" for
// any other code.
QString downloadErrorKind(qint32 code);

// A progress bar's maximum (the total, at least 1) and value (bytes read, kept between 1 and the
// total; an unknown total of -1 sets no upper limit, so the bar shows full).
struct ProgressBarValues
{
    qint32 maximum = 1;
    qint32 value = 0;
};
ProgressBarValues progressBarValues(qint32 bytesRead, qint32 totalBytes);

// Moves a finished download into a subscription's feed file: its bytes go through the feed
// intake (address is where the feed came from) and are written as writeFeedFile does, and the
// download is removed, unless it was saved as that very file. The download is removed by its
// exact name (names taken from addresses may hold wildcard characters). Returns the text written
// (byte per character, without the line end) and the file's length, and whether the feed file
// now holds it (false when it could not be written: the old one then stays).
struct AdoptedFeed
{
    QString text;
    qint32 length = 0;
    bool stored = false;
};
AdoptedFeed adoptDownloadedFeed(const QString &downloadedFile, const QString &feedFile,
                                const QString &address);
// Writes a feed kept in memory as a subscription's feed file: its bytes through the feed intake
// (address is where it came from), followed by CR LF; content becomes the file's bytes. Not synced:
// the store holds what must survive a crash, and a feed file lost to one is simply fetched again.
// Returns the file's length, 0 when it could not be written (the old one then stays).
qint32 writeFeedFile(const QString &feedFile, QByteArray &content, const QString &address);

// Downloads one file at a time into a folder through the platform's URL download service and
// turns the service's notifications into its own events. A plain component: the program keeps
// its instances hidden; fraction() is there for whoever paints progress.
class bkDLControl : public QObject
{
    Q_OBJECT
public:
    // messages shows the message box of error 1; it may be null.
    explicit bkDLControl(MessageBoxSink *messages = nullptr, QObject *parent = nullptr);
    ~bkDLControl() override;
    MessageBoxSink *messages() const { return m_messages; }

    QString FileURL() const { return m_fileUrl; }
    void setFileURL(const QString &url);
    QString SaveFilePath() const { return m_saveFilePath; }
    void setSaveFilePath(const QString &folder);
    QString SaveFileName() const { return m_saveFileName; }
    QString Action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    bool FailOnRedirect() const { return m_failOnRedirect; }
    void setFailOnRedirect(bool fail) { m_failOnRedirect = fail; }
    // True only when set and FailOnRedirect is false.
    bool RenameOnRedirect() const { return m_renameOnRedirect && !m_failOnRedirect; }
    void setRenameOnRedirect(bool rename) { m_renameOnRedirect = rename; }
    // When set, a download never replaces a file that is there already, except the one named by
    // ReplaceableFileName ("" for none): a name (from the address or a redirect) that is taken
    // gets a fresh one beside it (".1", ".2", ...), which SaveFileName reports. Off by default.
    bool KeepExistingFiles() const { return m_keepExistingFiles; }
    void setKeepExistingFiles(bool keep) { m_keepExistingFiles = keep; }
    QString ReplaceableFileName() const { return m_replaceableFileName; }
    void setReplaceableFileName(const QString &name) { m_replaceableFileName = name; }
    // Sent with the next BeginDownload only (If-None-Match, If-Modified-Since), which then
    // clears them: a download answered "304 Not Modified" ends with DLNotModified.
    void setRequestValidators(const HttpValidators &validators)
    {
        m_requestValidators = validators;
    }
    // The validators of the last answer (a completed download's or a 304's).
    HttpValidators ResponseValidators() const { return m_responseValidators; }
    // When set, a completed download is not written to a file but kept for takeContent().
    bool KeepInMemory() const { return m_keepInMemory; }
    void setKeepInMemory(bool keep) { m_keepInMemory = keep; }
    // The body of the last download kept in memory; empty afterwards.
    QByteArray takeContent() { return std::exchange(m_content, QByteArray()); }
    // How long a download may take in all before it fails (error 99, "timed out after N s"):
    // ten minutes unless set. Applies to downloads begun later.
    std::chrono::milliseconds TimeLimit() const { return m_timeLimit; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    static constexpr std::chrono::milliseconds DefaultTimeLimit{10 * 60 * 1000};
    // Why the last download failed, as the DLError that ended it said it: for error 99 the
    // service's reason ("HTTP 404 Not Found", "certificate not trusted (...)", "timed out after
    // 600 s", "too slow (...)", "too large (...)"). "" from the next BeginDownload on.
    QString FailureReason() const { return m_failureReason; }
    bool ShowProgress() const { return m_showProgress; }
    void setShowProgress(bool show) { m_showProgress = show; }
    bool DownloadActive() const { return m_active; }
    qint32 FileSize() const { return m_fileSize; }
    qint32 BytesRead() const { return m_bytesRead; }
    QString ConnectionAddress() const { return m_connectionAddress; }
    QString RedirectFile() const { return m_redirectFile; }
    QString MIMEType() const { return m_mimeType; }
    QString CacheFile() const { return m_cacheFile; }
    float fraction() const { return m_fraction; }

    // False, doing nothing, while a download is active or FileURL or SaveFilePath is empty.
    bool BeginDownload();
    void CancelDownload();

signals:
    void DLProgress(float Percent, qint32 BytesRead, qint32 TotalBytes);
    void DLCanceled();
    void DLError(qint32 e, const QString &Error);
    void DLComplete(qint32 Bytes);
    // The server still holds what the validators sent describe; nothing was saved. The control
    // is idle by then, and DLComplete(0) follows, as it does a DLError.
    void DLNotModified();
    void DLConnected(const QString &ConnAddr);
    void DLRedirect(const QString &ConnAddr);
    void DLCacheFile(const QString &Filename);
    void DLMIMEType(const QString &MIMEType);
    void DLFileSize(qint32 Bytes);
    void DLBeginDownload();
    void repaintRequested();

private:
    // kind is a UrlDownloadService::StatusKind.
    void handleProgress(const QString &name, int kind, const QString &statusText, qint64 bytesRead,
                        qint64 bytesExpected);
    void handleCompleted(const QString &name, qint64 bytesRead, const QByteArray &content,
                         const HttpValidators &validators);
    void handleNotModified(const QString &name, const HttpValidators &validators);
    // Ends the download: idle first, then DLError, then DLComplete with 0.
    void failDownload(qint32 code, const QString &text);
    // Ends the download the same way, with the announcement in place of DLError.
    void endWithoutFile(const std::function<void()> &announce);
    // Writes the body under SaveFileName, or under a fresh name when that one must be kept.
    bool saveDownload(const QByteArray &content, QString *error);

    MessageBoxSink *m_messages;
    UrlDownloadService *m_service;
    // The name the running download is known under at the service.
    QString m_downloadName;
    QString m_fileUrl;
    QString m_saveFilePath;
    QString m_saveFileName;
    QString m_action;
    QString m_tag;
    bool m_failOnRedirect = true;
    bool m_renameOnRedirect = true;
    bool m_showProgress = true;
    bool m_keepExistingFiles = false;
    QString m_replaceableFileName;
    HttpValidators m_requestValidators;
    HttpValidators m_responseValidators;
    bool m_keepInMemory = false;
    QByteArray m_content;
    std::chrono::milliseconds m_timeLimit = DefaultTimeLimit;
    QString m_failureReason;
    bool m_active = false;
    qint32 m_fileSize = 0;
    qint32 m_bytesRead = 0;
    QString m_connectionAddress;
    QString m_redirectFile;
    QString m_mimeType;
    QString m_cacheFile;
    float m_fraction = 0.0f;
};

} // namespace brindle
