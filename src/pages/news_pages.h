#pragma once

#include "core/activity_log.h"
#include "core/channel_details.h"
#include "core/desktop_hooks.h"
#include "feed/news_tree_controller.h"
#include "pages/custom_display.h"
#include "pages/page_view.h"
#include "pages/templates.h"
#include "pages/title_panel.h"

#include <QString>

namespace brindle {

// The "Subscription Information" table of a subscription page: a header row (the description,
// or "Subscription Information"), the channel image when there is one, a row for each channel
// value that is set, and four rows that are always there (total items, successive errors, feed
// address, identifier), read from the subscription's key; while its last download failed, the
// reason follows the successive errors as "Last download error:".
QString BUILD_Channel_Details(const ChannelPageValues &channel,
                              const SubscriptionStore &subscriptions);

// The item and subscription pages of the main window: each marks, recounts, sets the strip
// above the page view, writes its page file and shows it (or the item's own link).
class NewsPages
{
public:
    NewsPages(NewsTreeController &controller, PageView &view, TitlePanelView &panel,
              ShellOpener &shell, ActivityLog &log);

    // The lblLink tag that tells the window a subscription's link is shown.
    static QString siteLinkTag() { return QStringLiteral("SITE"); }
    // The home address of a site whose feeds give it as every item's link, so that such items
    // count as having none. Empty: no such site is known, and the rule is off.
    static QString linklessHomeAddress() { return QString(); }

    // The item n (1-based) of a subscription, selected in the tree.
    void SHOW_Item_Page(const QString &siteId, int n);
    // A subscription selected in the tree.
    void SHOW_Subscription_Page(const QString &siteId);

    // The stored item as a page shows it; fields that are missing are empty.
    ItemDetails readItemDetails(const QString &siteId, int n) const;
    // The channel values of a subscription, its title the display title; details left empty.
    ChannelPageValues readChannelValues(const QString &siteId) const;

private:
    void markShown(const QString &siteId, int n);
    bool switchOn(const QString &siteId, SubscriptionSwitch which) const;
    static void applyColours(TitlePanelContent &content, const DisplaySettings &settings);

    NewsTreeController &m_controller;
    PageView &m_view;
    TitlePanelView &m_panel;
    ShellOpener &m_shell;
    ActivityLog &m_log;
};

// A title that is one anchor gives its text as the title and its address as the link (when the
// link is empty). Returns false, changing nothing, when the title holds no complete anchor.
bool takeAnchorFromTitle(QString &title, QString &link);

} // namespace brindle
