// Fills a data home the way downloads do: COUNT subscriptions, each given a generated feed of
// ITEMS items that is merged into the store like a downloaded one, then the same feed again
// with a few newer items on top (PASSES merges in all, 2 unless given), so that the store holds
// what real merges leave behind (every item value, states carried over, renumbered keys).
//   brindle_merged_store HOME COUNT ITEMS [PASSES]
// Prints the time the merges took and the size of the store.
#include "core/app_context.h"
#include "core/crc32.h"
#include "core/data_home.h"
#include "core/file_helpers.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "feed/feed_merge.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

using namespace brindle;

constexpr int kNewOnUpdate = 5;

const char *const kWords[] = {"market",  "council",  "river",    "season", "report",  "garden",
                              "station", "budget",   "festival", "museum", "harbour", "engine",
                              "library", "forecast", "election", "bridge"};

QString word(int n)
{
    return QString::fromLatin1(kWords[unsigned(n) % (sizeof kWords / sizeof *kWords)]);
}

// Item s of feed f, as feeds bring them: entities in titles, an escaped HTML summary of a few
// hundred characters, an author, a category and a permanent guid.
QString itemXml(int f, int s)
{
    QString summary;
    for (int k = 0; k < 6; ++k)
        summary += QStringLiteral("The %1 of the %2 said on Tuesday that the %3 would open "
                                  "again. ")
                       .arg(word(f + s + k), word(s * 3 + k), word(f * 7 + k));
    return QStringLiteral("<item><title>%1 &amp; %2: story %3 of feed %4 &#8217;%5&#8217;</title>"
                          "<link>https://news%4.example.org/%6/%3.html</link>"
                          "<description>&lt;p&gt;%7&lt;/p&gt;&lt;p&gt;AT&amp;amp;T "
                          "&amp;#8220;quote&amp;#8221;&lt;/p&gt;</description>"
                          "<author>writer%8@example.org (Writer %8)</author>"
                          "<category>%9</category>"
                          "<guid>https://news%4.example.org/%6/%3.html</guid>"
                          "<pubDate>Fri, 11 Dec 2026 16:14:08 GMT</pubDate></item>\n")
        .arg(word(s), word(s + f), QString::number(s), QString::number(f), word(s * 5), word(f),
             summary, QString::number(s % 11), word(s % 4));
}

// Feed f holding items first..first+count-1, newest first.
QString feedXml(int f, int first, int count)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss "
                                  "version=\"2.0\"><channel><title>Feed %1 news</title>"
                                  "<link>https://news%1.example.org/</link>"
                                  "<description>All the news of feed %1</description>\n")
                       .arg(f);
    for (int s = first + count - 1; s >= first; --s)
        text += itemXml(f, s);
    return text + QStringLiteral("</channel></rss>\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 && arguments.size() != 5) {
        std::fprintf(stderr, "usage: brindle_merged_store HOME COUNT ITEMS [PASSES]\n");
        return 2;
    }
    const QString home = resolveDataHome(arguments.at(1));
    const int count = arguments.at(2).toInt();
    const int items = arguments.at(3).toInt();
    QDir().mkpath(home);
    SettingsStore store(localMachineHiveFile(home), currentUserHiveFile(home));
    const AppContext context = fillAppContext(store, home);
    NewsTree tree;
    NewsTreeController controller(store, context, tree);
    QStringList siteIds;
    {
        StoreBatch batch(store, context.hive);
        for (int i = 1; i <= count; ++i) {
            NewSubscription subscription;
            subscription.address = QStringLiteral("https://news%1.example.org/feed.xml").arg(i);
            subscription.siteId = StringCRC32(subscription.address.toLower());
            subscription.groupId = context.defaultGroupId;
            subscription.channel[ChannelDetails::Title] = QStringLiteral("Feed %1").arg(i);
            controller.subscriptions().createSubscription(subscription);
            siteIds << subscription.siteId;
        }
    }
    controller.buildTree();

    QElapsedTimer clock;
    clock.start();
    const QString file = home + QStringLiteral("/merge.xml");
    // First downloads, then one update each: the newest items arrive, the oldest drop off.
    const int passes = arguments.size() == 5 ? arguments.at(4).toInt() : 2;
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 1; i <= count; ++i) {
            WriteTextFile(file, feedXml(i, 1 + pass * kNewOnUpdate, items));
            if (!MERGE_News_File(controller, file, siteIds.at(i - 1), false)) {
                std::fprintf(stderr, "merge %d of feed %d was not stored\n", pass + 1, i);
                return 1;
            }
        }
    }
    QFile::remove(file);
    std::printf("merged %d feeds x %d items %d times in %lld ms; store %.1f MiB\n", count, items,
                passes, static_cast<long long>(clock.elapsed()),
                double(QFileInfo(context.hive == Hive::LocalMachine ? localMachineHiveFile(home)
                                                                    : currentUserHiveFile(home))
                           .size()) /
                    1048576.0);
    return 0;
}
