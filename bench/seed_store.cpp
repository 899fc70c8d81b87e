// Fills a data home with subscriptions to numbered feed addresses, for timing update-all and
// start-up:
//   brindle_seed_store HOME COUNT BASE_URL [ITEMS]
// subscribes to BASE_URL/feed<i>.xml, i = 1..COUNT, each with ITEMS cached items (default none).
// BASE_URL may be several, separated by commas: the feeds are spread over them in turn.
#include "seed_items.h"

#include "core/app_context.h"
#include "core/crc32.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace brindle;
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 && arguments.size() != 5) {
        std::fprintf(stderr, "usage: brindle_seed_store HOME COUNT BASE_URL [ITEMS]\n");
        return 2;
    }
    const QString home = resolveDataHome(arguments.at(1));
    QDir().mkpath(home);
    SettingsStore store(localMachineHiveFile(home), currentUserHiveFile(home));
    const AppContext context = fillAppContext(store, home);
    SubscriptionStore subscriptions(store, context);
    const int items = arguments.size() == 5 ? arguments.at(4).toInt() : 0;
    const QStringList bases = arguments.at(3).split(u',');
    StoreBatch batch(store, context.hive);
    for (int i = 1; i <= arguments.at(2).toInt(); ++i) {
        NewSubscription subscription;
        subscription.address =
            bases.at((i - 1) % bases.size()) + QStringLiteral("/feed%1.xml").arg(i);
        subscription.siteId = StringCRC32(subscription.address.toLower());
        subscription.groupId = context.defaultGroupId;
        subscription.channel[ChannelDetails::Title] = QStringLiteral("Feed %1").arg(i);
        subscriptions.createSubscription(subscription);
        if (items > 0)
            bench::cacheItems(store, context, subscriptions, subscription.siteId, items);
    }
    return 0;
}
