#include "ui/page_view_widget.h"

#include "ui/feed_request_filter.h"
#include "ui/page_scheme.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <utility>

namespace brindle {

namespace {

constexpr std::array kZoomSteps = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                                   125, 150, 175, 200, 250, 300, 400, 500};

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == u"http" || scheme == u"https";
}

bool isPageAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String(pageSchemeName());
}

bool isAboutBlank(const QUrl &url)
{
    return url.scheme() == u"about" && url.path() == u"blank";
}

} // namespace

// One page of the view, with the settings of its role and the navigation rules that keep it in
// that role.
class GuardedPage : public QWebEnginePage
{
public:
    using Role = PageViewWidget::Role;

    GuardedPage(Role role, QWebEngineProfile *profile, PageViewWidget *owner)
        : QWebEnginePage(profile, owner), m_role(role), m_owner(owner)
    {
        QWebEngineSettings *s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, role != Role::Feed);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, role == Role::Web);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    }

    Role role() const { return m_role; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (m_role == Role::Web) {
            if (acceptsOnWeb(url, type, isMainFrame))
                return true;
        } else if (!isMainFrame) {
            // Frames inside our pages: web content and files of ours (on a feed page its request
            // filter then refuses those from the web); never file:// or other schemes.
            if (isWebAddress(url) || isPageAddress(url) || url.scheme() == u"about")
                return true;
        } else if (isPageAddress(url)) {
            if (acceptsPageFile(url, type))
                return true;
        } else if (type == NavigationTypeLinkClicked && isWebAddress(url)) {
            // A link the user clicked leaves our page for the web: that is a page of its own.
            m_owner->openClickedLink(url);
            return false;
        }
        m_owner->pageRefused(url);
        return false;
    }

private:
    // Our page files: the one the program loads (a typed navigation: pages cannot make those),
    // reloading and history moves, and links among the files of the same folder. A link to the
    // other folder is refused, so a local page, whose script runs, never shows a feed page.
    bool acceptsPageFile(const QUrl &url, NavigationType type) const
    {
        switch (type) {
        case NavigationTypeTyped:
        case NavigationTypeReload:
        case NavigationTypeBackForward:
            return true;
        case NavigationTypeLinkClicked:
            return isPageAddress(this->url()) && url.host() == this->url().host();
        default:
            return false;
        }
    }

    // A web page browses the web as any browser does; what it may not reach is our pages,
    // local files and other schemes (mail links the user clicks excepted).
    static bool acceptsOnWeb(const QUrl &url, NavigationType type, bool isMainFrame)
    {
        const QString scheme = url.scheme();
        if (isWebAddress(url) || scheme == u"about")
            return true;
        if (!isMainFrame && (scheme == u"data" || scheme == u"blob"))
            return true;
        return isMainFrame && scheme == u"mailto" && type == NavigationTypeLinkClicked;
    }

    Role m_role;
    PageViewWidget *m_owner;
};

PageViewWidget::PageViewWidget(const QString &dataHome, QWidget *parent)
    : QWidget(parent), m_dataHome(dataHome)
{
    // A profile of our own, kept in memory only, so that nothing the pages do is stored and the
    // page scheme is known to every page of the view.
    m_profile = new QWebEngineProfile(this);
    m_schemeHandler = new PageSchemeHandler(dataHome, this);
    m_profile->installUrlSchemeHandler(pageSchemeName(), m_schemeHandler);
    m_feedProfile = new QWebEngineProfile(this);
    // No cache either: a picture once shown must not appear from it after the option went off.
    m_feedProfile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_feedSchemeHandler = new PageSchemeHandler(dataHome, this);
    m_feedProfile->installUrlSchemeHandler(pageSchemeName(), m_feedSchemeHandler);
    m_feedFilter = new FeedRequestFilter(this);
    m_feedProfile->setUrlRequestInterceptor(m_feedFilter);

    m_view = new QWebEngineView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    showPage(pageFor(Role::Web));

    const auto shortcut = [this](const QKeySequence &keys, void (PageViewWidget::*step)()) {
        auto *keysShortcut = new QShortcut(keys, this);
        keysShortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(keysShortcut, &QShortcut::activated, this, step);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), &PageViewWidget::goBack);
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), &PageViewWidget::goForward);
    // The zoom keys act wherever the focus is in the window: the tree has no use for them.
    const auto zoomKey = [this](const QKeySequence &keys, auto step) {
        auto *keysShortcut = new QShortcut(keys, this);
        keysShortcut->setContext(Qt::WindowShortcut);
        connect(keysShortcut, &QShortcut::activated, this, step);
    };
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { zoomBy(1); });
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomBy(1); });
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { zoomBy(-1); });
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
        if (m_zoomPercent != 100) {
            setZoomPercent(100);
            Q_EMIT zoomChanged(100);
        }
    });
    // The mouse goes to the engine's own child widget, made when the first page shows.
    m_view->installEventFilter(this);
}

PageViewWidget::~PageViewWidget()
{
    // The engine wants every page gone before its profile.
    delete m_view;
    m_view = nullptr;
    for (GuardedPage *&page : m_pages) {
        delete page;
        page = nullptr;
    }
    delete m_profile;
    m_profile = nullptr;
    delete m_feedProfile;
    m_feedProfile = nullptr;
}

void PageViewWidget::setWebPicturesShown(bool shown)
{
    if (shown == m_feedFilter->webPicturesShown())
        return;
    m_feedFilter->setWebPicturesShown(shown);
    if (m_current && m_current->role() == Role::Feed)
        m_current->triggerAction(QWebEnginePage::Reload);
}

bool PageViewWidget::webPicturesShown() const
{
    return m_feedFilter->webPicturesShown();
}

QWebEnginePage *PageViewWidget::currentPage() const
{
    return m_current;
}

QUrl PageViewWidget::currentUrl() const
{
    return m_current ? m_current->url() : QUrl();
}

void PageViewWidget::stop()
{
    if (m_current)
        m_current->triggerAction(QWebEnginePage::Stop);
    // The navigation ends here, whether or not the engine reports it: its continuation runs
    // once, from the event loop, unless another navigation replaced it by then.
    if (!m_pending.loaded)
        return;
    m_pending.page = nullptr;
    const quint64 serial = m_pending.serial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (m_pending.serial == serial)
                finishPending();
        },
        Qt::QueuedConnection);
}

namespace {

// A history step to an address the view left behind on purpose is no step for the user.
bool stepLeadsSomewhere(const QWebEngineHistoryItem &item)
{
    return item.isValid() && !isAboutBlank(item.url());
}

} // namespace

void PageViewWidget::goBack()
{
    if (!m_current)
        return;
    QWebEngineHistory *history = m_current->history();
    if (history->canGoBack() && stepLeadsSomewhere(history->backItem())) {
        history->back();
    } else if (m_current->role() == Role::Web && m_linkedFrom) {
        m_forwardLink = m_current->url();
        showPage(std::exchange(m_linkedFrom, nullptr));
    }
}

void PageViewWidget::followLink(const QString &address)
{
    const QUrl url(address);
    if (!isWebAddress(url)) {
        navigateToAddress(address, {});
        return;
    }
    openLinkFromCurrentPage(url);
}

int steppedZoomPercent(int percent, int steps)
{
    const auto above = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
    const int at = int(above - kZoomSteps.begin()) - 1; // the step at or below percent
    const int last = int(kZoomSteps.size()) - 1;
    return kZoomSteps[std::size_t(std::clamp(at + steps, 0, last))];
}

void PageViewWidget::setZoomPercent(int percent)
{
    m_zoomPercent = std::clamp(percent, kZoomSteps.front(), kZoomSteps.back());
    for (GuardedPage *page : m_pages) {
        if (page)
            applyZoom(page);
    }
}

void PageViewWidget::zoomBy(int steps)
{
    const int percent = steppedZoomPercent(m_zoomPercent, steps);
    if (percent == m_zoomPercent)
        return;
    setZoomPercent(percent);
    Q_EMIT zoomChanged(percent);
}

void PageViewWidget::applyZoom(QWebEnginePage *page) const
{
    const qreal factor = m_zoomPercent / 100.0;
    if (!qFuzzyCompare(page->zoomFactor(), factor))
        page->setZoomFactor(factor);
}

void PageViewWidget::goForward()
{
    if (!m_current)
        return;
    QWebEngineHistory *history = m_current->history();
    if (history->canGoForward() && stepLeadsSomewhere(history->forwardItem())) {
        history->forward();
    } else if (m_current->role() != Role::Web && !m_forwardLink.isEmpty()) {
        GuardedPage *const from = m_current;
        load(pageFor(Role::Web), std::exchange(m_forwardLink, QUrl()), {});
        m_linkedFrom = from;
    }
}

bool PageViewWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ChildAdded) {
        static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
    } else if (watched != m_view && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // Our own steps, not the engine's, so that the zoom kept is the zoom shown.
            if (const int delta = wheel->angleDelta().y(); delta != 0)
                zoomBy(delta > 0 ? 1 : -1);
            return true;
        }
    } else if (watched != m_view && event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            button == Qt::BackButton ? goBack() : goForward();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PageViewWidget::navigateToFile(const QString &path, PageTrust trust, Continuation loaded)
{
    // A page the program shows starts a new trail: no way back into an earlier link.
    m_linkedFrom = nullptr;
    m_forwardLink.clear();
    const QUrl url = pageUrlForFile(m_dataHome, path);
    if (url.isEmpty()) {
        refuse(QUrl::fromLocalFile(path), tr("The page file is not inside the data folder."),
               std::move(loaded));
        return;
    }
    load(pageFor(trust == PageTrust::FeedPage ? Role::Feed : Role::Local), url, std::move(loaded));
}

void PageViewWidget::navigateToAddress(const QString &address, Continuation loaded)
{
    m_linkedFrom = nullptr;
    m_forwardLink.clear();
    const QUrl url(address);
    if (!isWebAddress(url) && !isAboutBlank(url)) {
        refuse(url, tr("Only web addresses can be opened."), std::move(loaded));
        return;
    }
    load(pageFor(Role::Web), url, std::move(loaded));
}

GuardedPage *PageViewWidget::pageFor(Role role)
{
    GuardedPage *&page = m_pages.at(static_cast<std::size_t>(role));
    if (page)
        return page;
    page = new GuardedPage(role, role == Role::Feed ? m_feedProfile : m_profile, this);
    GuardedPage *const created = page;
    applyZoom(created);
    connect(
        created, &QWebEnginePage::loadingChanged, this,
        [this, created](const QWebEngineLoadingInfo &info) { onLoadingChanged(created, info); });
    connect(created, &QWebEnginePage::loadProgress, this, [this, created](int percent) {
        if (created == m_current)
            Q_EMIT loadProgress(percent);
    });
    connect(created, &QWebEnginePage::linkHovered, this, [this, created](const QString &url) {
        if (created == m_current)
            Q_EMIT statusTextChanged(url);
    });
    connect(created, &QWebEnginePage::windowCloseRequested, this, [this, created] {
        if (created == m_current)
            Q_EMIT windowCloseRequested();
    });
    // No page opens windows of its own: a link meant for a new window opens as a clicked link
    // would, anything else is refused.
    connect(created, &QWebEnginePage::newWindowRequested, this,
            [this, created](QWebEngineNewWindowRequest &request) {
                const QUrl url = request.requestedUrl();
                if (!request.isUserInitiated() || !isWebAddress(url)) {
                    pageRefused(url);
                } else if (created->role() != Role::Web) {
                    openClickedLink(url);
                } else {
                    load(created, url, {});
                }
            });
    return page;
}

void PageViewWidget::showPage(GuardedPage *page)
{
    if (page == m_current)
        return;
    GuardedPage *const previous = m_current;
    m_current = page;
    m_view->setPage(page);
    Q_EMIT statusTextChanged(QString());
    if (!previous)
        return;
    previous->triggerAction(QWebEnginePage::Stop);
    // A web page left behind would go on running its script and playing its sound unseen.
    if (previous->role() == Role::Web)
        previous->load(QUrl(QStringLiteral("about:blank")));
}

void PageViewWidget::load(GuardedPage *page, const QUrl &url, Continuation loaded)
{
    // The navigation this one replaces is dropped first, so that nothing the engine reports
    // while load() runs can call its continuation.
    m_pending.page = nullptr;
    m_pending.loaded = Continuation();
    ++m_pending.serial;
    showPage(page);
    page->load(url);
    // The engine reports one end for a page's whole loading, however many navigations it went
    // through: when a load replaces one still in progress, there is no second start, and the one
    // end carries the last address. So the first end the page reports after load() returned is
    // this navigation's.
    m_pending.page = page;
    m_pending.loaded = std::move(loaded);
}

void PageViewWidget::refuse(const QUrl &url, const QString &description, Continuation loaded)
{
    m_pending.page = nullptr;
    m_pending.loaded = std::move(loaded);
    const quint64 serial = ++m_pending.serial;
    QMetaObject::invokeMethod(
        this,
        [this, serial, url, description] {
            Q_EMIT navigationRefused(url);
            Q_EMIT navigationError(url, description);
            if (m_pending.serial == serial)
                finishPending();
        },
        Qt::QueuedConnection);
}

void PageViewWidget::onLoadingChanged(QWebEnginePage *page, const QWebEngineLoadingInfo &info)
{
    // The engine keeps a zoom per site: a page that reaches another site would lose ours.
    applyZoom(page);
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    if (page == m_current) {
        Q_EMIT loadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            Q_EMIT navigationError(info.url(), info.errorString());
    }
    if (page == m_pending.page)
        finishPending();
}

void PageViewWidget::finishPending()
{
    Continuation loaded = std::exchange(m_pending.loaded, Continuation());
    m_pending.page = nullptr;
    if (loaded)
        loaded();
}

void PageViewWidget::openClickedLink(const QUrl &url)
{
    // Decided from the event loop, not inside the engine's navigation callback.
    QMetaObject::invokeMethod(
        this,
        [this, url] {
            if (m_openLinksExternally) {
                Q_EMIT externalLinkRequested(url);
                return;
            }
            openLinkFromCurrentPage(url);
        },
        Qt::QueuedConnection);
}

void PageViewWidget::openLinkFromCurrentPage(const QUrl &url)
{
    GuardedPage *const from = m_current;
    load(pageFor(Role::Web), url, {});
    if (from && from->role() != Role::Web) {
        m_linkedFrom = from;
        m_forwardLink.clear();
    }
}

void PageViewWidget::pageRefused(const QUrl &url)
{
    Q_EMIT navigationRefused(url);
}

} // namespace brindle
