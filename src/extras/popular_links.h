#pragma once

#include "core/app_context.h"

#include <QString>
#include <QVector>

#include <optional>

namespace brindle {

class ActivityLog;
class SubscriptionStore;

// The popular links page of the add dialog: known feeds in topic groups, read from an INI file
// that the web space publishes and that is kept as a local copy:
//
//   [main]     date=<shown as text>   version=<whole number>   groups=<G>
//   [group1] .. [groupG]   title=<topic>   links=<L>   1= .. L=<address>|<title>
//
// Everything here works on plain values: the dialog shows them and keeps the selections. Values
// are read with the INI reader, so none is longer than 254 characters; nothing read from the
// file ever becomes part of a path.

// The local copy: SystemFolder + "brindle/rss-links.ini".
QString popularLinksFile(const AppContext &context);
// The published copy: WebSpaceBase + "rss-links.ini".
QString popularLinksAddress(const AppContext &context);

// Writes the list that comes with the program to popularLinksFile when nothing of that name is
// there (the folder is created when missing). A list already there, older or edited, is never
// replaced. Failures are silent.
void installPopularLinks(const AppContext &context);

// One entry of the page's drop-down lists: the text shown and the number it carries, which is
// the topic's section number ("group" & number) or the feed's key number within its topic. The
// lists are sorted by text, so the numbers keep the file's numbering, not the shown order.
// Sorted as a sorted drop-down list shows its entries: by the collation of the user's locale
// (English when the session has the bare "C" locale) without regard to case; entries that
// compare equal keep the file's order. A feed value is "address|title"; one without "|" is taken
// as an address that is also its title.
struct LinkEntry
{
    QString text;
    int number = 0;

    bool operator==(const LinkEntry &other) const
    {
        return text == other.text && number == other.number;
    }
};

// What the page's controls show. The check state of the filter box is not part of it: the dialog
// sets the box at start and passes its state to selectTopic.
struct PopularLinksPage
{
    QString caption;           // of the frame around the page
    QVector<LinkEntry> topics; // the group list, sorted by text
    bool topicsEnabled = false;
    QVector<LinkEntry> feeds; // the feeds of the selected topic, sorted by text
    bool feedsEnabled = false;
    bool filterEnabled = false; // "Filter sites which are already subscribed to"
    bool checkEnabled = false;  // "Check"
};

// The state of the filter box.
enum class SubscribedFeeds
{
    Hide,
    Show
};

// What "Check" hands to the subscription page.
struct LinkChoice
{
    QString groupId;   // the group to select in the page's group box
    QString address;   // for the address box (setting it clears the hidden user title)
    QString userTitle; // then put into the hidden user title
};

// The entry that "Update Link List" appends to the add dialog's download queue.
struct LinkListDownload
{
    QString address;   // WebSpaceBase + "rss-links.ini"
    QString action;    // "RSS-LIST"
    QString localPath; // the folder to save into: SystemFolder
};

class PopularLinks
{
public:
    // Topics and feeds beyond these numbers are not read, so that a damaged or hostile list with
    // a huge "groups" or "links" value cannot stall the dialog (each value read scans the file).
    static constexpr int maxTopics = 500;
    static constexpr int maxFeedsPerTopic = 500;
    // A downloaded list larger than this is not installed; a real one is a few kilobytes.
    static constexpr qint64 maxListBytes = 1024 * 1024;

    // Both references must outlive the object.
    PopularLinks(const SubscriptionStore &subscriptions, ActivityLog &log);

    // The page as the dialog sets it up when it opens, after a list update and when the page is
    // shown again after a feed was taken: both lists, the filter box and "Check" disabled and
    // empty. Without a local list the caption reads "Popular RSS Links (No Link File Found)" and
    // LinkFile_Not_Found runs; otherwise the group list is enabled and holds the topics, and the
    // caption shows the list's date. A "groups" value that does not start with a number (or is
    // missing) gives no topics; a number of a missing section gives an empty topic.
    PopularLinksPage SETUP_Links() const;

    // Disables and empties both lists and logs a warning naming the file and a hint.
    void LinkFile_Not_Found(PopularLinksPage &page, const QString &file) const;

    // A topic was picked (or the filter box was clicked with a topic picked): fills the feed list
    // with the topic's feeds, without the subscribed ones when they are hidden, and enables the
    // feed list and the filter box. A feed is subscribed when the identifier of its address as
    // written in the list, lower-cased, stands in the subscription list; the address is not
    // completed the way the subscription page completes a typed one, so an entry without
    // "http://" or with a final "/" stays listed even when subscribed. Without a local list,
    // LinkFile_Not_Found runs instead.
    void selectTopic(PopularLinksPage &page, const LinkEntry &topic,
                     SubscribedFeeds subscribed) const;

    // A feed was picked.
    static void selectFeed(PopularLinksPage &page) { page.checkEnabled = true; }

    // "Check": empty when no feed is selected. The group is the first one, in list order, whose
    // name contains the topic's title (both lower-cased), else the default group; the address is
    // the feed's value up to its first "|", lower-cased; the user title is the feed as shown.
    // The dialog then clears the site display, shows the subscription page, marks the links tab
    // "RESET", sets this page up again (SETUP_Links) and runs the subscription page's Check.
    std::optional<LinkChoice> checkLink(const LinkEntry &topic,
                                        const std::optional<LinkEntry> &feed) const;

    // "Update Link List": logs the start of the download and gives the queue entry; the dialog
    // appends it and starts its queue timer. Without a configured web space it logs that and
    // gives an entry without an address, which is not queued.
    LinkListDownload requestListUpdate() const;

    // The list download completed with the file given. Logs its size, installs it over the local
    // list when its "version" is higher (a missing local list reads 0) and logs which of the two
    // happened; then deletes the downloaded file. True when the list was installed: the dialog
    // then runs SETUP_Links again. A download larger than maxListBytes, or a list that cannot
    // be saved, is logged as an error and not installed.
    bool CHECK_RSS_List_Version(const QString &downloadedFile) const;

private:
    QString linksFile() const;

    const SubscriptionStore &m_subscriptions;
    ActivityLog &m_log;
};

} // namespace brindle
