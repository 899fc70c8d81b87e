/*
 * Runs one download at a time through UrlDownloadService and turns its notifications into the DL
 * signals. Setting the address or the folder recomputes the save name, and BeginDownload hands
 * that name to the service. Notifications count only while active and under the name the run began
 * with. Each ending clears m_active and resets the fraction; failures and 304 answers go through
 * endWithoutFile, which emits the announcement and then DLComplete(0). Any signal handler may
 * destroy the control, so a QPointer is checked after emitting before members are touched.
 */
#include "download/download_control.h"

#include "core/desktop_hooks.h"
#include "core/file_helpers.h"
#include "core/number_helpers.h"
#include "feed/feed_intake.h"
#include "platform/code_page.h"
#include "platform/url_download_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace brindle {

using namespace Qt::StringLiterals;

namespace {

// Room for the suffix of the temporary file written beside the target, under the usual 255.
constexpr qsizetype maxNameBytes = 200;

// The name used when an address ends in nothing usable ("http://host/feed/", "/..").
QString fallbackName()
{
    return u"download"_s;
}

// The text after the address's last '/' or '\' (the whole address when it has neither),
// percent-decoded and made harmless as one file name: separators and control characters
// become '_', leading dots become '_', a name of dots only becomes the fallback, and the
// length is capped. The query part stays in the name.
QString safeFileName(const QString &url)
{
    const qsizetype cut = std::max(url.lastIndexOf(u'/'), url.lastIndexOf(u'\\'));
    // Decoding comes after the cut, so an encoded "%2F" turns into a '/' that the loop below
    // replaces.
    QString name = QUrl::fromPercentEncoding(url.mid(cut + 1).toUtf8());
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    if (name.count(u'.') == name.size())
        return fallbackName();
    // ".hidden" becomes "_hidden" and "..x" becomes "__x".
    for (qsizetype i = 0; i < name.size() && name.at(i) == u'.'; ++i)
        name[i] = u'_';
    // Cut to 200 UTF-16 units, then chopped until the UTF-8 form fits, a trailing low surrogate
    // going with its high one: 200 characters of a three-byte script (600 bytes) end at 66
    // characters, 198 bytes.
    name.truncate(maxNameBytes);
    while (name.toUtf8().size() > maxNameBytes)
        name.chop(name.back().isLowSurrogate() ? 2 : 1);
    // The truncate can split a surrogate pair without the loop running, leaving a lone high
    // surrogate.
    if (!name.isEmpty() && name.back().isHighSurrogate())
        name.chop(1);
    return name;
}

// The folder, one '/', and the safe name from the address; empty when either is empty or the
// result would not lie directly inside the folder.
QString composeSaveFileName(const QString &folder, const QString &url)
{
    if (folder.isEmpty() || url.isEmpty())
        return QString();
    QString base = folder;
    // A lone "/" stays, so the root folder gives "/name" rather than "//name".
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    const QString name = safeFileName(url);
    const QString path = base.endsWith(u'/') ? QString(base + name) : QString(base + u'/' + name);
    const QFileInfo info(path);
    // If the composed path's last part or folder differs from what went in, the path is rejected.
    if (info.fileName() != name || QDir::cleanPath(info.path()) != QDir::cleanPath(base))
        return QString();
    return path;
}

qint32 toInt32(qint64 value)
{
    // A 5 GiB body reports 2147483647; -1 for an unknown size stays -1.
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}

// Anything of that name, a dangling link included.
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link to nothing reads as absent; isSymLink counts it as taken.
    return info.exists() || info.isSymLink();
}

// The plain name, then ".1" to ".99".
constexpr int kFreshNameTries = 100;

} // namespace

bkDLControl::bkDLControl(MessageBoxSink *messages, QObject *parent)
    : QObject(parent), m_messages(messages), m_service(new UrlDownloadService(this))
{
    connect(m_service, &UrlDownloadService::progress, this,
            [this](const QString &name, UrlDownloadService::StatusKind kind,
                   const QString &statusText, qint64 bytesRead, qint64 bytesExpected) {
                handleProgress(name, kind, statusText, bytesRead, bytesExpected);
            });
    connect(m_service, &UrlDownloadService::completed, this, &bkDLControl::handleCompleted);
    connect(m_service, &UrlDownloadService::notModified, this, &bkDLControl::handleNotModified);
}

bkDLControl::~bkDLControl()
{
    // Silently: no event is raised from a control that is going away.
    if (m_active)
        m_service->cancel(m_downloadName);
}

// Both setters recompose, so SaveFileName follows whichever was set last and is empty while either
// is empty.
void bkDLControl::setFileURL(const QString &url)
{
    m_fileUrl = url;
    m_saveFileName = composeSaveFileName(m_saveFilePath, m_fileUrl);
}

void bkDLControl::setSaveFilePath(const QString &folder)
{
    m_saveFilePath = folder;
    m_saveFileName = composeSaveFileName(m_saveFilePath, m_fileUrl);
}

bool bkDLControl::BeginDownload()
{
    if (m_active || m_saveFilePath.isEmpty() || m_fileUrl.isEmpty())
        return false;

    m_failureReason.clear();
    m_service->setOverallLimit(m_timeLimit);
    // The exchange empties the request validators before the result is known, so a failed start
    // uses them up too.
    const UrlDownloadService::StartResult started =
        m_service->start(m_fileUrl, m_saveFileName, std::exchange(m_requestValidators, {}));
    if (!started.started()) {
        const QString number = QString::number(int(started.error));
        // DLError and DLComplete(0) go out first; the message box appears only if their handlers
        // left the control alive.
        const QPointer<bkDLControl> alive(this);
        failDownload(DownloadUnavailable, started.description);
        if (alive && m_messages) {
            m_messages->critical(u"bkDLControl Internal Error: "_s + number,
                                 u"Error: "_s + number + u'\n' + started.description);
        }
        return false;
    }

    // The service's first notification comes from the event loop, after this reset.
    m_downloadName = m_saveFileName;
    // Fixed for the run: a later change of SaveFileName (redirect rename, fresh name) changes
    // neither which notifications count nor what is cancelled.
    m_active = true;
    m_fileSize = 0;
    m_bytesRead = 0;
    m_connectionAddress.clear();
    m_redirectFile.clear();
    m_mimeType.clear();
    m_cacheFile.clear();
    m_responseValidators = {};
    m_content.clear();
    return true;
}

void bkDLControl::CancelDownload()
{
    if (!m_active)
        return;
    m_service->cancel(m_downloadName);
    // Repaint goes out while still active; DLCanceled only once idle, so its handlers may begin
    // the next download.
    const QPointer<bkDLControl> alive(this);
    m_fraction = 0.0f;
    emit repaintRequested();
    if (!alive)
        return;
    m_active = false;
    emit DLCanceled();
}

void bkDLControl::handleProgress(const QString &name, int kind, const QString &statusText,
                                 qint64 bytesRead, qint64 bytesExpected)
{
    // Notifications under another name, or arriving while idle, are dropped.
    if (!m_active || name != m_downloadName)
        return;
    const QPointer<bkDLControl> alive(this);
    switch (kind) {
    case UrlDownloadService::Error:
        failDownload(UnknownDownloadError, statusText);
        break;
    case UrlDownloadService::Connecting:
        m_connectionAddress = statusText;
        emit DLConnected(statusText);
        break;
    case UrlDownloadService::Redirecting:
        m_redirectFile = statusText;
        if (m_failOnRedirect) {
            m_service->cancel(m_downloadName);
            // The redirect target stays recorded in RedirectFile.
            failDownload(DownloadRedirected, u"Redirected to "_s + statusText);
        } else {
            emit DLRedirect(statusText);
        }
        break;
    case UrlDownloadService::BeginData:
        m_fileSize = toInt32(bytesExpected);
        emit DLFileSize(m_fileSize);
        // A DLFileSize handler may destroy or cancel the control.
        if (alive && m_active)
            emit DLBeginDownload();
        break;
    case UrlDownloadService::DownloadingData:
    case UrlDownloadService::EndData:
        // 300 of 1200 bytes gives 0.25; an unknown or zero total gives 0, and a body longer than
        // announced stays at 1.
        m_fraction = bytesExpected > 0
                         ? std::clamp(float(double(bytesRead) / double(bytesExpected)), 0.0f, 1.0f)
                         : 0.0f;
        m_bytesRead = toInt32(bytesRead);
        emit DLProgress(m_fraction, m_bytesRead, toInt32(bytesExpected));
        break;
    case UrlDownloadService::MimeTypeAvailable:
        m_mimeType = statusText;
        emit DLMIMEType(statusText);
        break;
    case UrlDownloadService::CacheFileAvailable:
        m_cacheFile = statusText;
        emit DLCacheFile(statusText);
        break;
    default:
        break;
    }
    if (alive)
        emit repaintRequested();
}

void bkDLControl::handleCompleted(const QString &name, qint64 bytesRead, const QByteArray &content,
                                  const HttpValidators &validators)
{
    if (!m_active || name != m_downloadName)
        return;
    // An empty body fails in memory mode too.
    if (bytesRead == 0) {
        failDownload(ZeroBytesReturned, u"Zero bytes retrieved"_s);
        return;
    }
    m_responseValidators = validators;
    if (m_keepInMemory)
        m_content = content;
    else if (!m_redirectFile.isEmpty() && RenameOnRedirect())
        m_saveFileName = composeSaveFileName(m_saveFilePath, m_redirectFile);
    QString error = u"No usable file name"_s;
    if (!m_keepInMemory && (m_saveFileName.isEmpty() || !saveDownload(content, &error))) {
        failDownload(FileSaveError, error + u" ["_s + m_saveFileName + u']');
        return;
    }

    // Still active while the handlers run: starting another download from them is refused.
    const QPointer<bkDLControl> alive(this);
    emit DLComplete(toInt32(bytesRead));
    if (!alive)
        return;
    // Idle only after the DLComplete handlers, and only if the control survived them.
    m_active = false;
    m_fraction = 0.0f;
    emit repaintRequested();
}

void bkDLControl::handleNotModified(const QString &name, const HttpValidators &validators)
{
    if (!m_active || name != m_downloadName)
        return;
    m_responseValidators = validators;
    // The validators are stored before DLNotModified goes out.
    endWithoutFile([this] { emit DLNotModified(); });
}

bool bkDLControl::saveDownload(const QByteArray &content, QString *error)
{
    // Otherwise a taken "feed.xml" moves on to "feed.xml.1", "feed.xml.2", and so on.
    if (!m_keepExistingFiles || QFileInfo(m_saveFileName).fileName() == m_replaceableFileName)
        return WriteFileBytes(m_saveFileName, content, ExistingFile::Replace, error);
    for (int n = 0; n < kFreshNameTries; ++n) {
        const QString candidate =
            n == 0 ? m_saveFileName : m_saveFileName + u'.' + QString::number(n);
        if (nameTaken(candidate))
            continue;
        // Keep: a file that appeared since the look above is not replaced either.
        if (!WriteFileBytes(candidate, content, ExistingFile::Keep, error))
            return false;
        // SaveFileName now reports the name actually written.
        m_saveFileName = candidate;
        return true;
    }
    *error = u"No free file name"_s;
    return false;
}

void bkDLControl::failDownload(qint32 code, const QString &text)
{
    // Set before the signals so DLError handlers read it; text is captured by reference, valid
    // because announce runs within this call.
    m_failureReason = text;
    endWithoutFile([this, code, &text] { emit DLError(code, text); });
}

void bkDLControl::endWithoutFile(const std::function<void()> &announce)
{
    const QPointer<bkDLControl> alive(this);
    m_fraction = 0.0f;
    emit repaintRequested();
    if (!alive)
        return;
    // Idle before the announcement, so its handlers may begin another download.
    m_active = false;
    announce();
    if (alive)
        emit DLComplete(0);
}

QString downloadErrorKind(qint32 code)
{
    switch (code) {
    case DownloadUnavailable:
        return u"Download Unavailable"_s;
    case DownloadRedirected:
        return u"Redirected"_s;
    case ZeroBytesReturned:
        return u"Zero Bytes Returned"_s;
    case FileSaveError:
        return u"File Save Error"_s;
    case UnknownDownloadError:
        return u"Unknown Error"_s;
    default:
        return QString();
    }
}

ProgressBarValues progressBarValues(qint32 bytesRead, qint32 totalBytes)
{
    ProgressBarValues values;
    values.maximum = Clamp(totalBytes, 1, -1);
    // qMin keeps the value within the bar's maximum.
    values.value = qMin(Clamp(bytesRead, 1, totalBytes), values.maximum);
    return values;
}

AdoptedFeed adoptDownloadedFeed(const QString &downloadedFile, const QString &feedFile,
                                const QString &address)
{
    AdoptedFeed feed;
    QFile download(downloadedFile);
    // An unreadable download gives empty bytes, which are still taken in and written.
    QByteArray bytes = download.open(QIODevice::ReadOnly) ? download.readAll() : QByteArray();
    download.close();
    feed.length = writeFeedFile(feedFile, bytes, address);
    // Right even when writing failed: writeFeedFile appends the line end before writing.
    bytes.chop(2); // the line end writeFeedFile added
    feed.text = codepage::toText(bytes);
    feed.stored = feed.length > 0; // even an empty text is written with its line end
    // Compared as absolute paths so a download saved as the feed file itself is kept; any other is
    // removed whether or not the feed was stored.
    if (QFileInfo(downloadedFile).absoluteFilePath() != QFileInfo(feedFile).absoluteFilePath())
        QFile::remove(downloadedFile);
    return feed;
}

qint32 writeFeedFile(const QString &feedFile, QByteArray &content, const QString &address)
{
    content = takeInFeed(content, address);
    content += QByteArrayLiteral("\r\n");
    if (!WriteFileBytes(feedFile, content, ExistingFile::Replace, nullptr, FileSync::Unsynced))
        return 0;
    return toInt32(content.size());
}

} // namespace brindle
