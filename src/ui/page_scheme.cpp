#include "ui/page_scheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <array>

namespace brindle {

namespace {

// The only folders of the data home the scheme serves; each is the host of its addresses.
const std::array<QString, 2> &servedFolders()
{
    static const std::array<QString, 2> folders{QStringLiteral("custom"), QStringLiteral("system")};
    return folders;
}

bool isServedFolder(const QString &host)
{
    for (const QString &folder : servedFolders()) {
        if (host == folder)
            return true;
    }
    return false;
}

// The canonical path of a served folder, or an empty string when it does not exist.
QString canonicalFolder(const QString &dataHome, const QString &folder)
{
    return QFileInfo(QDir(dataHome).filePath(folder)).canonicalFilePath();
}

bool liesInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    return !canonicalRoot.isEmpty() && canonicalPath.startsWith(canonicalRoot + u'/');
}

} // namespace

QByteArray pageSchemeName()
{
    return QByteArrayLiteral("brindle-page");
}

void registerPageScheme()
{
    // Registering twice only draws a warning from the engine; skip it instead.
    if (QWebEngineUrlScheme::schemeByName(pageSchemeName()).name() == pageSchemeName())
        return;
    QWebEngineUrlScheme scheme(pageSchemeName());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // No flags. A local scheme would keep web pages from framing our pages, but the engine then
    // also refuses every picture, style sheet and frame a page of it loads, even from its own
    // folder. Web pages are kept away by the handler (it serves no request a web page started)
    // and by the view (web pages may not navigate here). A secure scheme would make the plain
    // http pictures of feeds blocked mixed content. Without LocalAccessAllowed our pages cannot
    // load file:// addresses.
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl pageUrlForFile(const QString &dataHome, const QString &filePath)
{
    const QString file = QFileInfo(filePath).canonicalFilePath();
    if (file.isEmpty())
        return {};
    for (const QString &folder : servedFolders()) {
        const QString root = canonicalFolder(dataHome, folder);
        if (!liesInside(file, root))
            continue;
        QUrl url;
        url.setScheme(QString::fromLatin1(pageSchemeName()));
        url.setHost(folder);
        url.setPath(file.mid(root.size()), QUrl::DecodedMode);
        return url;
    }
    return {};
}

QString pageFileForUrl(const QString &dataHome, const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String(pageSchemeName()))
        return {};
    const QString host = url.host();
    if (!isServedFolder(host))
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    const QString root = canonicalFolder(dataHome, host);
    if (root.isEmpty())
        return {};
    // Canonicalising resolves "..", "." and symbolic links, so the prefix test below sees where
    // the file really is.
    const QFileInfo file(QFileInfo(root + path).canonicalFilePath());
    if (!liesInside(file.filePath(), root) || !file.isFile())
        return {};
    return file.filePath();
}

PageSchemeHandler::PageSchemeHandler(const QString &dataHome, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_dataHome(dataHome)
{}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Our pages are opened by the program or by other pages of ours; a request started by any
    // other origin (a web page framing or linking to one of our addresses) is refused.
    const QUrl initiator = job->initiator();
    if (initiator.isValid() && !initiator.isEmpty() &&
        initiator.scheme() != QLatin1String(pageSchemeName())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = pageFileForUrl(m_dataHome, job->requestUrl());
    if (path.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *file = new QFile(path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QMimeDatabase mimeTypes;
    QByteArray type =
        mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
    // Brindle writes its pages in the single-byte code page (characters outside it as
    // references), so a page must not be read as anything else.
    if (type == "text/html")
        type += "; charset=windows-1252";
    job->reply(type, file);
}

} // namespace brindle
