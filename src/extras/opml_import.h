#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace brindle {

class SubscriptionStore;

// One feed outline of an OPML document, with the name of the outermost folder around it ("" at
// the top level): deeper folders are flattened into the top one.
struct OpmlFeed
{
    QString title;
    QString address;
    QString link;
    QString folder;
};

struct OpmlDocument
{
    QList<OpmlFeed> feeds;
    int nestedFolders = 0; // folders inside folders, merged into their top folder
    QString error;         // why the document cannot be imported; nothing is then written
};

// The most feeds one import takes: a larger file is refused as a whole.
inline constexpr int kOpmlMaxFeeds = 10000;

// The largest OPML file an import reads (10,000 feeds fit in about 2 MB): a larger one is
// refused before it is read.
inline constexpr qint64 kOpmlMaxFileBytes = 16 * 1024 * 1024;

// An OPML file's bytes, or why they were not read: opened tells a file that could not be read
// at all (reason is then the system's) from one refused for its size.
struct OpmlFile
{
    QByteArray data;
    bool opened = false;
    QString reason; // "" when data holds the whole file
};
OpmlFile readOpmlFile(const QString &path);

// Reads an OPML document with a plain XML parser: a document type declaration (and with it
// every entity definition) is refused, and nothing is ever fetched.
OpmlDocument readOpml(const QByteArray &data);

// What the import did with one feed outline: added (with its new SiteId) or skipped (reason).
struct OpmlImportEvent
{
    bool added = false;
    QString siteId;
    QString address;
    QString title;
    QString reason;
};

struct OpmlImportReport
{
    QString error; // the document was refused; the store is unchanged
    // The store could not keep the import (a full disk, a file locked by another process): it
    // is unchanged, nothing counts as added and no folder was made. The store's failure
    // handler was told why.
    bool storeFailed = false;
    int added = 0;
    int skipped = 0;
    int nestedFolders = 0;   // folders inside folders, merged into their top folder
    QStringList newGroupIds; // in creation order
    QStringList newSiteIds;  // in creation order
};

// Whose title names an imported subscription: the feed's own channel title once it is
// downloaded, or the outline's title kept as the user's name for it.
enum class OpmlTitles
{
    ChannelTitle,
    KeepOutlineTitle
};

// Subscribes to every feed of the document that is not subscribed yet (the SiteId decides), as
// one store transaction. Skipped outlines are reported as they are met; added ones, and the
// subscriptions' folders, only once the store has kept the whole import. A feed is created as the
// add dialog creates one, but without being downloaded: the outline's title stands as its channel
// title (and its htmlUrl as the channel link) until the first update brings the feed's own. Folders
// become groups, found by name or created with the group identifier rule at `now`. With
// KeepOutlineTitle an outline's title also becomes the subscription's "USER Title".
OpmlImportReport importOpml(SubscriptionStore &subscriptions, const QByteArray &data,
                            const QDateTime &now,
                            const std::function<void(const OpmlImportEvent &)> &report,
                            OpmlTitles titles = OpmlTitles::ChannelTitle);
// The same for a document read already (a refused one writes nothing and reports its error).
OpmlImportReport importOpml(SubscriptionStore &subscriptions, const OpmlDocument &document,
                            const QDateTime &now,
                            const std::function<void(const OpmlImportEvent &)> &report,
                            OpmlTitles titles = OpmlTitles::ChannelTitle);

} // namespace brindle
