#pragma once

#include "core/app_context.h"
#include "core/channel_details.h"
#include "core/item_table.h"
#include "core/settings_store.h"
#include "platform/http_validators.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

namespace brindle {

// What the add dialog hands over to create a subscription.
struct NewSubscription
{
    QString siteId;
    QString address;  // normalised feed address
    QString iconFile; // "" when none
    QString groupId;
    QString userTitle; // "" unless taken from the popular links
    ChannelDetails channel;
};

// Subscriptions, groups and cached items as they are kept in the settings store: a subscription
// or group exists exactly when its identifier stands in its list value.
class SubscriptionStore
{
public:
    SubscriptionStore(SettingsStore &store, const AppContext &context);

    QString siteKey(const QString &siteId) const;
    // The subscription's feed file: its folder under CustomFolder, "news.xml".
    QString newsFile(const QString &siteId) const;
    QString groupKey(const QString &groupId) const;

    // The lists, read once each; walks over all entries use these.
    QStringList siteIds() const;
    QStringList groupIds() const;

    int Site_Count() const;
    QString Site_ID(int n) const; // 1-based
    bool isGroupListed(const QString &groupId) const;
    bool isSiteListed(const QString &siteId) const;

    // "USER Title" when set, else "CHANNEL Title".
    QString Site_Title(const QString &siteId) const;

    void SAVE_Channel_Details(const QString &siteId, const ChannelDetails &details);
    // Unlists it, forgets its cached items and feed validators and empties its folder; its key
    // stays.
    void Remove_Subscription(const QString &siteId);
    // Unlists it and deletes its key with its values.
    void Remove_Group(const QString &groupId);
    // Puts a group on the group list (at its end, when not there yet) and makes its key.
    void listGroup(const QString &groupId);
    // A group's "Name", "Icon" and "Sort".
    void setGroupValues(const QString &groupId, const QString &name, const QString &iconPath,
                        bool sorted);
    // A new group as the group dialog makes it: the identifier of `now` (moved on while taken),
    // its list entry, its key and its values. Returns the identifier.
    QString createGroup(const QString &name, const QString &iconPath, bool sorted,
                        const QDateTime &now);
    // The key, the list entry and every value of a new subscription, in order.
    void createSubscription(const NewSubscription &subscription);

    // Resets "Minutes To Update": to the interval, or only down to it when onlyShorten.
    void ResetCountdown(const QString &siteId, bool onlyShorten);

    StoreValue siteValue(const QString &siteId, const QString &name) const;
    void setSiteText(const QString &siteId, const QString &name, const QString &text);
    void setSiteNumber(const QString &siteId, const QString &name, qint32 number);
    // The validators ("ETag", "Last-Modified") of the answer whose feed the subscription's items
    // were last merged from; the next download asks the server whether that feed changed.
    HttpValidators feedValidators(const QString &siteId) const;
    // Writes only what differs; an empty value is deleted. The empty set makes the next download
    // a full one.
    void setFeedValidators(const QString &siteId, const HttpValidators &validators);
    // Why the subscription's last download failed ("404 Not Found", "certificate not trusted",
    // "timed out after 600 s", ...), as the string value "Last Download Error"; "" while its
    // last download succeeded. Writes only what differs; "" deletes it.
    QString lastDownloadError(const QString &siteId) const;
    void setLastDownloadError(const QString &siteId, const QString &reason);
    StoreValue groupValue(const QString &groupId, const QString &name) const;
    void setGroupText(const QString &groupId, const QString &name, const QString &text);
    // A subscription's cached items, by number from 1 (see ItemTable): "Title" .. "Releasedate"
    // and "Tag" (any case); other names read as missing and are not written.
    StoreValue itemValue(const QString &siteId, int number, const QString &name) const;
    // Writes into an item that exists.
    void setItemText(const QString &siteId, int number, const QString &name, const QString &text);
    // Makes the item when missing and writes the texts into it, in one operation.
    void setItemValues(const QString &siteId, int number,
                       const QList<QPair<QString, QString>> &namesAndTexts);
    void removeItem(const QString &siteId, int number);

    ItemTable &items() const;

    SettingsStore &store() const { return m_store; }
    const AppContext &context() const { return m_context; }

private:
    QString listValue(const QString &key, const QString &name) const;

    SettingsStore &m_store;
    const AppContext &m_context;
};

} // namespace brindle
