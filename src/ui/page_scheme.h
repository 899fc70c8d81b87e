#pragma once

#include "pages/page_address.h"

#include <QString>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineUrlRequestJob;

namespace brindle {

// Page files are shown through a URL scheme of our own rather than file:// addresses, so that a
// page made from feed values reaches nothing on the disk but what pages/page_address.h lets it
// load from the data home's custom/ and system/ folders.

// Registers the scheme with the web engine. Must run before the application object is created
// (main() and the test main call it first thing). It is registered with no flags: not local (the
// engine would then refuse every picture and frame its pages load), not secure (plain http
// pictures would become blocked mixed content), no local access (its pages cannot load file://
// addresses). Web pages are kept away from it by the handler and by the page view.
void registerPageScheme();

// Serves the scheme's GET requests from the page files, each only what pageFileForUrl lets the
// page that asked have; anything else fails.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit PageSchemeHandler(const QString &dataHome, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_dataHome;
};

} // namespace brindle
