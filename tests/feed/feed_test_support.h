#pragma once

// Shared set-up of the feed tests: a data home, a store in memory, the context and a tree.
#include "core/app_context.h"
#include "core/desktop_hooks.h"
#include "core/file_helpers.h"
#include "core/settings_store.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace brindle::testing {

struct RecordedAlert
{
    QString title;
    QString message;
    int seconds = 0;
};

// Records what the engine asks of the desktop.
class RecordingDesktop : public AlertSink, public TrayIconControl, public MainWindowState
{
public:
    void Raise_Alert(const QString &title, const QString &message, int seconds, bool) override
    {
        alerts.push_back({title, message, seconds});
    }
    bool isInTray() const override { return inTray; }
    void startBlinking() override { ++blinks; }
    bool isMinimisedOrHidden() const override { return minimised; }

    std::vector<RecordedAlert> alerts;
    int blinks = 0;
    bool inTray = false;
    bool minimised = false;
};

class FeedWorld
{
public:
    FeedWorld() : FeedWorld(false) {}

    // The same on store files in the home folder, for tests that look at the files' rows.
    struct OnFiles
    {
    };
    explicit FeedWorld(OnFiles) : FeedWorld(true) {}

    SubscriptionStore &subscriptions() { return controller.subscriptions(); }

    void setOption(const QString &name, qint32 value)
    {
        store.SetValue(context.hive, context.rootKey, name, value, TypeNumber);
    }

    // A subscription listed under the default group (or the group given), with its feed's title.
    QString addSubscription(const QString &siteId, const QString &title,
                            const QString &groupId = QString())
    {
        NewSubscription subscription;
        subscription.siteId = siteId;
        subscription.address = QStringLiteral("http://example.org/") + siteId;
        subscription.groupId = groupId.isEmpty() ? context.defaultGroupId : groupId;
        subscription.channel[ChannelDetails::Title] = title;
        subscriptions().createSubscription(subscription);
        return siteId;
    }

    // Cached items written straight into the store, each title with its tag.
    void cacheItems(const QString &siteId, const QList<QPair<QString, QString>> &items)
    {
        subscriptions().setSiteNumber(siteId, QStringLiteral("Total Items"), qint32(items.size()));
        for (int n = 1; n <= items.size(); ++n) {
            subscriptions().setItemValues(siteId, n,
                                          {{QStringLiteral("Title"), items[n - 1].first},
                                           {QStringLiteral("Tag"), items[n - 1].second}});
        }
    }

    QString itemValue(const QString &siteId, int n, const QString &name)
    {
        return subscriptions().itemValue(siteId, n, name).toText();
    }

    QTemporaryDir home;
    SettingsStore store;
    AppContext context;
    NewsTree tree;
    RecordingDesktop desktop;
    NewsTreeController controller;

private:
    // home is made first, so the store files can be named in it.
    explicit FeedWorld(bool onFiles)
        : store(storeFile(onFiles, QStringLiteral("machine.db")),
                storeFile(onFiles, QStringLiteral("user.db"))),
          context(fillAppContext(store, home.path())),
          controller(store, context, tree, {&desktop, &desktop, &desktop, nullptr, nullptr})
    {}

    QString storeFile(bool onFiles, const QString &name) const
    {
        return onFiles ? home.filePath(name) : SettingsStore::inMemory();
    }
};

// A feed file of the items given as (title, link, guid[, description]), with a channel title;
// the description is "About" and the title unless given.
inline QString writeFeed(const QString &path, const QString &channelTitle,
                         const QList<QStringList> &items)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<rss><channel><title>") + channelTitle +
                   QStringLiteral("</title><link>http://example.org/</link>\n");
    for (const QStringList &item : items) {
        text += QStringLiteral("<item><title>") + item.value(0) + QStringLiteral("</title><link>") +
                item.value(1) + QStringLiteral("</link><guid>") + item.value(2) +
                QStringLiteral("</guid><description>") +
                (item.size() > 3 ? item.value(3) : QStringLiteral("About ") + item.value(0)) +
                QStringLiteral("</description></item>\n");
    }
    text += QStringLiteral("</channel></rss>");
    WriteTextFile(path, text);
    return path;
}

} // namespace brindle::testing
