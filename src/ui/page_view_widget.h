#pragma once

#include "pages/page_view.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace brindle {

class FeedRequestFilter;
class GuardedPage;
class PageSchemeHandler;

// The page view: the embedded browser showing item, subscription and local pages and the web
// pages the user opens from them.
//
// Each kind of content gets a page of its own with fixed settings, and the view shows whichever
// is current, so no page ever runs with the settings of another:
// - feed pages (made from feed values): no script, no windows, no file:// access, and a profile
//   of their own whose requests FeedRequestFilter sifts: from the web, pictures only;
// - local pages (Brindle's about, help and donate pages): their script runs;
// - web pages (a clicked link, an item's link, about:blank): a normal web page.
// Page files are loaded through the page scheme (see page_scheme.h) from the data home.
//
// From a feed or local page only these navigations are let through: the page file the program
// asked for, reload and history moves within those, jumps inside the same page, and links the
// user clicks to http or https addresses, which open on the web page (or are handed over through
// externalLinkRequested). Redirects, meta refreshes, form posts and other schemes are refused.
class PageViewWidget : public QWidget, public PageView
{
    Q_OBJECT
public:
    explicit PageViewWidget(const QString &dataHome, QWidget *parent = nullptr);
    ~PageViewWidget() override;

    void stop() override;
    void navigateToFile(const QString &path, PageTrust trust, Continuation loaded) override;
    void navigateToAddress(const QString &address, Continuation loaded) override;
    QString tag() const override { return m_tag; }
    void setTag(const QString &tag) override { m_tag = tag; }

    // When set, a link clicked on a feed or local page is not opened here but handed over
    // through externalLinkRequested (the subscription's "External Browser" setting).
    void setOpenLinksExternally(bool external) { m_openLinksExternally = external; }
    bool opensLinksExternally() const { return m_openLinksExternally; }

    // "Show pictures from the web" on feed pages; a feed page shown now is loaded again.
    void setWebPicturesShown(bool shown);
    bool webPicturesShown() const;

    // History moves (Alt+Left and Alt+Right, the mouse's back and forward buttons): within the
    // page shown, and from a web page opened by a clicked link back to the page it was clicked
    // on, and forward to it again.
    void goBack();
    void goForward();
    // A link the user chose beside the page (the title panel's link): opened on the web page
    // as a link clicked on the page would be, so that going back returns to the page.
    void followLink(const QString &address);

    // The zoom of every page shown, in percent (100 = as written), kept across navigations.
    // Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel step it while the window is active.
    int zoomPercent() const { return m_zoomPercent; }
    void setZoomPercent(int percent);
    void zoomBy(int steps);

    // The page shown now and its address.
    QWebEnginePage *currentPage() const;
    QUrl currentUrl() const;
    QWebEngineView *view() const { return m_view; }
    FeedRequestFilter *feedRequestFilter() const { return m_feedFilter; }

Q_SIGNALS:
    // The browser's status text (the address under the mouse, or empty).
    void statusTextChanged(const QString &text);
    // Loading progress of the shown page, 0 to 100.
    void loadProgress(int percent);
    // The shown page finished loading ("document complete"); ok is false when it failed or
    // was stopped.
    void loadFinished(bool ok);
    // The shown page could not be loaded, or an address given to navigateToAddress was refused.
    void navigationError(const QUrl &url, const QString &description);
    // A page script asked to close the window; the view stays as it is.
    void windowCloseRequested();
    // A clicked link to open in the user's default browser.
    void externalLinkRequested(const QUrl &url);
    // A navigation the safety rules stopped (for the log and for tests).
    void navigationRefused(const QUrl &url);
    // The user changed the zoom (not emitted by setZoomPercent).
    void zoomChanged(int percent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GuardedPage;
    enum class Role
    {
        Feed,
        Local,
        Web
    };

    struct Pending
    {
        QWebEnginePage *page = nullptr;
        Continuation loaded;
        // Counts the navigations, so that a continuation queued for one is dropped when another
        // has replaced it by the time it would run.
        quint64 serial = 0;
    };

    GuardedPage *pageFor(Role role);
    void showPage(GuardedPage *page);
    void load(GuardedPage *page, const QUrl &url, Continuation loaded);
    void refuse(const QUrl &url, const QString &description, Continuation loaded);
    void onLoadingChanged(QWebEnginePage *page, const QWebEngineLoadingInfo &info);
    void finishPending();
    // Called by the pages when the user clicked a link that leaves a feed or local page.
    void openClickedLink(const QUrl &url);
    void openLinkFromCurrentPage(const QUrl &url);
    void applyZoom(QWebEnginePage *page) const;
    void pageRefused(const QUrl &url);

    QString m_dataHome;
    QString m_tag;
    bool m_openLinksExternally = false;
    QWebEngineProfile *m_profile = nullptr;
    PageSchemeHandler *m_schemeHandler = nullptr;
    // The feed pages' own: nothing they fetch shares a cache or cookies with the others.
    QWebEngineProfile *m_feedProfile = nullptr;
    PageSchemeHandler *m_feedSchemeHandler = nullptr;
    FeedRequestFilter *m_feedFilter = nullptr;
    QWebEngineView *m_view = nullptr;
    std::array<GuardedPage *, 3> m_pages{};
    GuardedPage *m_current = nullptr;
    Pending m_pending;
    // The feed or local page a shown link was clicked on, and the link to go forward to again
    // after going back to it.
    GuardedPage *m_linkedFrom = nullptr;
    QUrl m_forwardLink;
    int m_zoomPercent = 100;
};

// The zoom `steps` steps of the usual browser ladder (25% to 500%) away from percent; a percent
// between two steps counts as the step below it.
int steppedZoomPercent(int percent, int steps);

} // namespace brindle
