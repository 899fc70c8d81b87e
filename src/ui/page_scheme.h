#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineUrlRequestJob;

namespace brindle {

// Page files are shown through a URL scheme of our own rather than file:// addresses, so that a
// page made from feed values reaches nothing on the disk but the data home's custom/ and system/
// folders. An address names the folder as its host and the file below it as its path:
//
//     <data home>/custom/news/rss_main.htm  <->  brindle-page://custom/news/rss_main.htm
//
// Relative pictures and style sheets of a page therefore resolve beside it, and a page in one
// folder is a different origin from a page in the other.
QByteArray pageSchemeName();

// Registers the scheme with the web engine. Must run before the application object is created
// (main() and the test main call it first thing). It is registered with no flags: not local (the
// engine would then refuse every picture and frame its pages load), not secure (plain http
// pictures would become blocked mixed content), no local access (its pages cannot load file://
// addresses). Web pages are kept away from it by the handler and by the page view.
void registerPageScheme();

// The address showing a page file, or an empty QUrl when the file does not exist or does not lie
// inside the data home's custom/ or system/ folder (symbolic links resolved).
QUrl pageUrlForFile(const QString &dataHome, const QString &filePath);

// The canonical path of the regular file an address of the scheme names, or an empty string when
// it names none inside custom/ or system/ (other hosts, missing files, folders, "..", links that
// lead outside).
QString pageFileForUrl(const QString &dataHome, const QUrl &url);

// Serves the scheme's GET requests from the page files; anything else fails.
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
