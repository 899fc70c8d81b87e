#pragma once

#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

class QUrl;

namespace brindle {

// What a page made from feed values may fetch, decided where its requests leave the engine
// rather than by rewriting its markup: showing an item must not tell other hosts that it was
// read. Files of the page scheme (which its handler confines) always; from the web pictures
// only, and only while "Show pictures from the web" is on; never frames, objects, embeds,
// media, style sheets, fonts, prefetches or anything else (a refused picture shows the engine's
// placeholder).
bool feedPageMayLoad(const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type,
                     bool webPictures);

// The interceptor of the feed pages' profile, applying feedPageMayLoad to every request.
class FeedRequestFilter : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit FeedRequestFilter(QObject *parent = nullptr);

    void setWebPicturesShown(bool shown) { m_webPictures = shown; }
    bool webPicturesShown() const { return m_webPictures; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

Q_SIGNALS:
    // A request that did not leave (for tests: the point where it would have).
    void requestRefused(const QUrl &url);

private:
    std::atomic<bool> m_webPictures{true};
};

} // namespace brindle
