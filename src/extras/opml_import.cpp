/*
 * Turns OPML bytes into subscriptions in two stages. readOpml walks the XML with a stream reader
 * and builds an OpmlDocument. It refuses a DTD, a root other than opml, or too many feeds, and it
 * flattens folders into their outermost one. readOpmlFile loads a file under a size cap first. The
 * byte overload of importOpml parses and hands over to the document overload, which writes every
 * group and subscription inside one StoreBatch. Only after a successful commit does it make the
 * per-site custom folders and report the added feeds.
 */
#include "extras/opml_import.h"

#include "core/file_helpers.h"
#include "core/subscription_store.h"
#include "feed/feed_address.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

namespace brindle {
using namespace Qt::StringLiterals;

namespace {

// Attribute names as other readers spell them: "xmlUrl", "xmlurl", "XMLURL".
QString attribute(const QXmlStreamAttributes &attributes, QStringView name, bool *present)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        // The first attribute whose name matches in any case wins. present is set even for an
        // empty value, so xmlUrl="" still marks a feed, which is later skipped for naming no
        // address.
        if (attribute.name().compare(name, Qt::CaseInsensitive) == 0) {
            if (present)
                *present = true;
            return attribute.value().toString();
        }
    }
    return {};
}

QString outlineName(const QXmlStreamAttributes &attributes)
{
    // The text attribute comes first and title is the fallback; both are trimmed, and an outline
    // with neither gets "".
    QString name = attribute(attributes, u"text", nullptr).trimmed();
    if (name.isEmpty())
        name = attribute(attributes, u"title", nullptr).trimmed();
    return name;
}

bool isWebAddress(const QString &address)
{
    if (!address.startsWith(u"http://"_s, Qt::CaseInsensitive) &&
        !address.startsWith(u"https://"_s, Qt::CaseInsensitive))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

} // namespace

OpmlDocument readOpml(const QByteArray &data)
{
    OpmlDocument document;
    QXmlStreamReader xml(data);
    bool sawRoot = false;
    // For each open outline: whether it is a folder; the outermost folder's name is kept.
    QList<bool> open;
    // The stack holds one entry per open outline, and openFolders counts the folders among them.
    // For folder A > folder B > feed, open is [true, true, false], B adds one to nestedFolders and
    // the feed's folder is "A".
    int openFolders = 0;
    QString topFolder;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The loop stops at the DTD token, before any entity it defines could be used.
        if (token == QXmlStreamReader::DTD) {
            document.error = u"a document type declaration is not accepted in OPML"_s;
            break;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (!sawRoot) {
                sawRoot = true;
                if (xml.name() != u"opml") {
                    document.error = u"not an OPML document"_s;
                    break;
                }
                continue;
            }
            // Elements other than outline, such as head, body and title, are passed over, but
            // outlines inside them are still read.
            if (xml.name() != u"outline")
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            bool isFeed = false;
            const QString address = attribute(attributes, u"xmlUrl", &isFeed).trimmed();
            // Every outline, feed or folder, pushes an entry, so each EndElement pops its own. A
            // feed outline pushes false, so outlines nested in it do not count as folders.
            open << !isFeed;
            if (!isFeed) {
                if (openFolders++ == 0)
                    topFolder = outlineName(attributes);
                else
                    ++document.nestedFolders;
                continue;
            }
            // Checking before appending caps the list at kOpmlMaxFeeds; the next feed refuses the
            // whole document.
            if (document.feeds.size() == kOpmlMaxFeeds) {
                document.error = u"more than %1 feeds in one file"_s.arg(kOpmlMaxFeeds);
                break;
            }
            document.feeds.append({outlineName(attributes), address,
                                   attribute(attributes, u"htmlUrl", nullptr).trimmed(),
                                   openFolders > 0 ? topFolder : QString()});
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"outline") {
            if (!open.isEmpty() && open.takeLast())
                --openFolders;
        }
    }
    // The parser's error is used only when no message of this function's own came first; a
    // document that ends early also counts as a parser error.
    if (document.error.isEmpty() && xml.hasError()) {
        document.error =
            u"not valid XML (line %1: %2)"_s.arg(xml.lineNumber()).arg(xml.errorString());
    } else if (document.error.isEmpty() && !sawRoot) {
        document.error = u"not an OPML document"_s;
    }
    // On any error the feeds are dropped, so the importer has nothing to write.
    if (!document.error.isEmpty())
        document.feeds.clear();
    return document;
}

OpmlFile readOpmlFile(const QString &path)
{
    OpmlFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = file.errorString();
        return result;
    }
    result.opened = true;
    // Shifting by 20 gives the limit in whole MB for the message, here 16.
    const QString tooLarge = u"the file is larger than %1 MB"_s.arg(kOpmlMaxFileBytes >> 20);
    if (file.size() > kOpmlMaxFileBytes) {
        result.reason = tooLarge;
        return result;
    }
    // A file that grows meanwhile, or one whose size the system does not know (a pipe), is
    // read only up to the limit.
    result.data = file.read(kOpmlMaxFileBytes + 1);
    if (result.data.size() > kOpmlMaxFileBytes) {
        result.data.clear();
        result.reason = tooLarge;
    } else if (file.error() != QFileDevice::NoError) {
        result.data.clear();
        result.reason = file.errorString();
    }
    return result;
}

OpmlImportReport importOpml(SubscriptionStore &subscriptions, const QByteArray &data,
                            const QDateTime &now,
                            const std::function<void(const OpmlImportEvent &)> &report,
                            OpmlTitles titles)
{
    return importOpml(subscriptions, readOpml(data), now, report, titles);
}

OpmlImportReport importOpml(SubscriptionStore &subscriptions, const OpmlDocument &document,
                            const QDateTime &now,
                            const std::function<void(const OpmlImportEvent &)> &report,
                            OpmlTitles titles)
{
    OpmlImportReport result;
    // A refused document returns before any batch opens, leaving the store untouched.
    if (!document.error.isEmpty()) {
        result.error = document.error;
        return result;
    }
    result.nestedFolders = document.nestedFolders;
    const AppContext &context = subscriptions.context();
    // From here on, every write goes through this batch, which commit() below settles.
    StoreBatch batch(subscriptions.store(), context.hive);

    // Feeds outside any folder go to the default group: make sure it stands, as the tree build
    // would make it.
    if (!subscriptions.isGroupListed(context.defaultGroupId)) {
        subscriptions.listGroup(context.defaultGroupId);
        subscriptions.setGroupText(context.defaultGroupId, u"Name"_s, u"Subscriptions"_s);
    }

    // The set starts with the existing sites and grows as feeds are added, so a feed listed twice
    // in one file is skipped the second time as already subscribed.
    QSet<QString> subscribed;
    for (const QString &siteId : subscriptions.siteIds())
        subscribed.insert(siteId);
    // Groups made during the import are added to this map too, so later feeds of the same folder
    // share one new group.
    QHash<QString, QString> groupByName; // the first listed group of each name
    for (const QString &groupId : subscriptions.groupIds()) {
        const QString name = subscriptions.groupValue(groupId, u"Name"_s).toText();
        if (!name.isEmpty() && !groupByName.contains(name))
            groupByName.insert(name, groupId);
    }
    const auto groupFor = [&](const QString &folder) {
        if (folder.isEmpty())
            return context.defaultGroupId;
        const auto found = groupByName.constFind(folder);
        if (found != groupByName.constEnd())
            return found.value();
        const QString groupId = subscriptions.createGroup(folder, QString(), false, now);
        groupByName.insert(folder, groupId);
        result.newGroupIds << groupId;
        return groupId;
    };

    QList<OpmlImportEvent> added; // told once the store has kept them
    for (const OpmlFeed &feed : document.feeds) {
        OpmlImportEvent event;
        event.address = feed.address;
        event.title = feed.title;
        if (feed.address.isEmpty()) {
            event.reason = u"the outline names no feed address"_s;
        } else if (!isWebAddress(feed.address)) {
            event.reason = u"not an http or https address"_s;
        } else {
            // The SiteId is worked out from the normalised address, not the raw one from the file.
            event.address = normaliseFeedAddress(feed.address);
            event.siteId = siteIdForAddress(event.address);
            if (subscribed.contains(event.siteId))
                event.reason = u"already subscribed"_s;
        }
        // Skipped outlines are reported at once, before the commit, and count toward skipped even
        // if the commit then fails.
        if (!event.reason.isEmpty()) {
            ++result.skipped;
            report(event);
            continue;
        }
        NewSubscription subscription;
        subscription.siteId = event.siteId;
        subscription.address = event.address;
        subscription.groupId = groupFor(feed.folder);
        // Without an outline title, the address with any password removed stands as the channel
        // title.
        subscription.channel.fields[ChannelDetails::Title] =
            feed.title.isEmpty() ? addressWithoutPassword(event.address) : feed.title;
        subscription.channel.fields[ChannelDetails::Link] = feed.link;
        // The user's title is set only with KeepOutlineTitle, and it may then be empty.
        if (titles == OpmlTitles::KeepOutlineTitle)
            subscription.userTitle = feed.title;
        subscriptions.createSubscription(subscription);
        subscribed.insert(event.siteId);
        result.newSiteIds << event.siteId;
        event.added = true;
        added << event;
    }
    // On failure the id lists are cleared and added stays zero; no folder is made and no added
    // event is sent.
    if (!batch.commit()) {
        result.storeFailed = true;
        result.newGroupIds.clear();
        result.newSiteIds.clear();
        return result;
    }
    // Folders are made and added events reported only for a committed import, one per new
    // subscription, in file order.
    for (const OpmlImportEvent &event : added) {
        CreateFolder(context.customFolder + event.siteId);
        ++result.added;
        report(event);
    }
    return result;
}

} // namespace brindle
