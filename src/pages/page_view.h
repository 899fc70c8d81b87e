#pragma once

#include <QString>

#include <functional>

namespace brindle {

// How far a page shown in the page view is trusted.
enum class PageTrust
{
    FeedPage,  // made from feed values: no script, nothing else on the disk reachable
    LocalPage, // Brindle's own about, help and donate pages: their script runs
};

// The page view (the embedded browser) as the pages reach it. Waiting "until loading is
// complete" is a continuation: the view calls it once the page it was given has loaded (or
// failed to), and drops it when another navigation replaces that page first.
class PageView
{
public:
    using Continuation = std::function<void()>;

    virtual ~PageView() = default;
    virtual void stop() = 0;
    // A page file written by Brindle inside the data home's custom/ or system/ folder.
    virtual void navigateToFile(const QString &path, PageTrust trust, Continuation loaded) = 0;
    // A web address (an item's link, the online about page) or "about:blank", browsed as a
    // normal web page.
    virtual void navigateToAddress(const QString &address, Continuation loaded) = 0;
    // A free text the main window keeps with the view ("INIT" while the online about page loads).
    virtual QString tag() const = 0;
    virtual void setTag(const QString &tag) = 0;
};

} // namespace brindle
