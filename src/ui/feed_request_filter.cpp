/*
 * Decides for each request from a feed page whether it may leave. feedPageMayLoad allows the page
 * scheme, inline data and blob URLs, and http or https images only while web pictures are shown.
 * The interceptor blocks anything else and reports it through requestRefused.
 */
#include "ui/feed_request_filter.h"

#include "pages/page_address.h"

#include <QUrl>

namespace brindle {

bool feedPageMayLoad(const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type, bool webPictures)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String(pageSchemeName()))
        return true;
    // Pictures written into the page itself reach no host.
    if (scheme == u"data" || scheme == u"blob")
        return true;
    // Other schemes, such as ftp or file, are refused here even for images.
    const bool web = scheme == u"http" || scheme == u"https";
    return web && webPictures && type == QWebEngineUrlRequestInfo::ResourceTypeImage;
}

FeedRequestFilter::FeedRequestFilter(QObject *parent) : QWebEngineUrlRequestInterceptor(parent) {}

void FeedRequestFilter::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (feedPageMayLoad(info.requestUrl(), info.resourceType(), m_webPictures))
        return;
    info.block(true);
    Q_EMIT requestRefused(info.requestUrl());
}

} // namespace brindle
