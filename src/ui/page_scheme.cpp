#include "ui/page_scheme.h"

#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace brindle {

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

PageSchemeHandler::PageSchemeHandler(const QString &dataHome, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_dataHome(dataHome)
{}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // What a page may load depends on the page that asks: a web page gets nothing, a page of
    // ours only what its own origin may load.
    const QString path = pageFileForUrl(m_dataHome, job->requestUrl(), job->initiator());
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
