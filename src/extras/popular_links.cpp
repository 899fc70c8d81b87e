#include "extras/popular_links.h"

#include "core/activity_log.h"
#include "core/crc32.h"
#include "core/file_helpers.h"
#include "core/number_helpers.h"
#include "core/subscription_store.h"
#include "core/text_helpers.h"
#include "platform/ini_file.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// The starter list is compiled into this (static) library; its resources must be registered by
// hand before they can be read. Q_INIT_RESOURCE declares a function of the global namespace, so
// it is called from here and not from inside namespace brindle.
static void registerLinkResources()
{
    Q_INIT_RESOURCE(links);
}

namespace brindle {
namespace {

const QString kMain = QStringLiteral("main");

void ensureLinkResources()
{
    static const bool registered = (registerLinkResources(), true);
    Q_UNUSED(registered);
}

QString topicSection(int number)
{
    return QStringLiteral("group") + QString::number(number);
}

// How many topics or feeds to read: the leading number of the value, none when it has none.
int entryCount(const QString &value, int most)
{
    return qBound(0, int(LeadingNumber(value)), most);
}

struct FeedValue
{
    QString address;
    QString title;
};

// "address|title"; the list as published always has the "|", and a value without one is taken
// as a bare address that is also its own title.
FeedValue splitFeed(const QString &value)
{
    const qsizetype bar = value.indexOf(u'|');
    if (bar < 0)
        return {value.toLower(), value};
    return {value.left(bar).toLower(), value.mid(bar + 1)};
}

// Sorted as a sorted drop-down list shows its entries: by the display collation; entries that
// compare equal keep the file's order.
void sortByText(QVector<LinkEntry> &entries)
{
    const QCollator collator = displayCollator();
    std::stable_sort(entries.begin(), entries.end(),
                     [&collator](const LinkEntry &a, const LinkEntry &b) {
                         return collator.compare(a.text, b.text) < 0;
                     });
}

qint32 listVersion(const QString &file)
{
    return LeadingNumber(platform::readIniValue(kMain, QStringLiteral("version"), file));
}

bool isSameFile(const QString &a, const QString &b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString popularLinksFile(const AppContext &context)
{
    return context.systemFolder + QStringLiteral("brindle/rss-links.ini");
}

QString popularLinksAddress(const AppContext &context)
{
    return context.webSpaceBase + QStringLiteral("rss-links.ini");
}

void installPopularLinks(const AppContext &context)
{
    ensureLinkResources();
    CreateFolder(context.systemFolder + QStringLiteral("brindle"));
    InstallFileIfAbsent(QStringLiteral(":/links/rss-links.ini"), popularLinksFile(context));
}

PopularLinks::PopularLinks(const SubscriptionStore &subscriptions, ActivityLog &log)
    : m_subscriptions(subscriptions), m_log(log)
{}

QString PopularLinks::linksFile() const
{
    return popularLinksFile(m_subscriptions.context());
}

PopularLinksPage PopularLinks::SETUP_Links() const
{
    PopularLinksPage page;
    const QString file = linksFile();
    if (!FileExists(file)) {
        page.caption = QStringLiteral("Popular RSS Links (No Link File Found)");
        LinkFile_Not_Found(page, file);
        return page;
    }
    page.topicsEnabled = true;
    page.caption = QStringLiteral("Popular RSS Links (List Date  - ") +
                   platform::readIniValue(kMain, QStringLiteral("date"), file) +
                   QStringLiteral(")");
    const int count =
        entryCount(platform::readIniValue(kMain, QStringLiteral("groups"), file), maxTopics);
    for (int number = 1; number <= count; ++number) {
        const QString title =
            platform::readIniValue(topicSection(number), QStringLiteral("title"), file);
        page.topics.append({title, number});
    }
    sortByText(page.topics);
    return page;
}

void PopularLinks::LinkFile_Not_Found(PopularLinksPage &page, const QString &file) const
{
    page.topics.clear();
    page.topicsEnabled = false;
    page.feeds.clear();
    page.feedsEnabled = false;
    m_log.add(QStringLiteral("Popular RSS Link list file not found - ") + file, LogWarning);
    m_log.add(QStringLiteral("Try to update the list, if that fails contact Orrin with details of "
                             "this error"),
              LogInformation);
}

void PopularLinks::selectTopic(PopularLinksPage &page, const LinkEntry &topic,
                               SubscribedFeeds subscribed) const
{
    const QString file = linksFile();
    if (!FileExists(file)) {
        LinkFile_Not_Found(page, file);
        return;
    }
    const QString section = topicSection(topic.number);
    const int count = entryCount(platform::readIniValue(section, QStringLiteral("links"), file),
                                 maxFeedsPerTopic);
    const QStringList siteIds =
        subscribed == SubscribedFeeds::Hide ? m_subscriptions.siteIds() : QStringList();

    page.feeds.clear();
    for (int key = 1; key <= count; ++key) {
        const FeedValue feed =
            splitFeed(platform::readIniValue(section, QString::number(key), file));
        if (subscribed == SubscribedFeeds::Hide && siteIds.contains(StringCRC32(feed.address)))
            continue;
        page.feeds.append({feed.title, key});
    }
    sortByText(page.feeds);
    page.feedsEnabled = true;
    page.filterEnabled = true;
}

std::optional<LinkChoice> PopularLinks::checkLink(const LinkEntry &topic,
                                                  const std::optional<LinkEntry> &feed) const
{
    if (!feed)
        return std::nullopt;

    LinkChoice choice;
    choice.groupId = m_subscriptions.context().defaultGroupId;
    const QString wanted = topic.text.toLower();
    // The group box lists only the groups that have a name, in list order.
    for (const QString &groupId : m_subscriptions.groupIds()) {
        const QString name = m_subscriptions.groupValue(groupId, QStringLiteral("Name")).toText();
        if (!name.isEmpty() && name.toLower().contains(wanted)) {
            choice.groupId = groupId;
            break;
        }
    }
    const QString value = platform::readIniValue(topicSection(topic.number),
                                                 QString::number(feed->number), linksFile());
    choice.address = splitFeed(value).address;
    choice.userTitle = feed->text;
    return choice;
}

LinkListDownload PopularLinks::requestListUpdate() const
{
    const AppContext &context = m_subscriptions.context();
    if (!context.webSpaceConfigured) {
        m_log.add(webSpaceUnsetText(), LogInformation);
        return {};
    }
    m_log.add(QStringLiteral("Downloading RSS Links list"), LogDownloadStarted);
    return {popularLinksAddress(context), QStringLiteral("RSS-LIST"), context.systemFolder};
}

bool PopularLinks::CHECK_RSS_List_Version(const QString &downloadedFile) const
{
    const QString local = linksFile();
    // The file is read byte per character, so its length is its length in bytes.
    const qint32 length = FileLength(downloadedFile);
    m_log.add(QStringLiteral("RSS Links List download successful. (") + SizeText(length) +
                  QStringLiteral(")"),
              LogDownloadFinished);

    bool installed = false;
    if (length > maxListBytes) {
        m_log.add(QStringLiteral("RSS Links List download is too large to be a links list; the "
                                 "list was not updated"),
                  LogError);
    } else if (listVersion(local) < listVersion(downloadedFile)) {
        // The local copy's path is fixed; the download only ever supplies the text.
        CreateFolder(m_subscriptions.context().systemFolder + QStringLiteral("brindle"));
        if (WriteTextFile(local, ReadTextFile(downloadedFile)) > 0) {
            m_log.add(QStringLiteral("Your RSS Links List has been updated to the latest version"),
                      LogInformation);
            installed = true;
        } else {
            m_log.add(QStringLiteral("Unable to save the RSS Links List - ") + local, LogError);
        }
    } else {
        m_log.add(QStringLiteral("Your RSS Links List is already the latest version"),
                  LogInformation);
    }
    // Removed by its exact name (no wildcards), and never when it is the local list itself.
    if (!isSameFile(downloadedFile, local))
        QFile::remove(downloadedFile);
    return installed;
}

} // namespace brindle
