/*
 * Maps subscriptions, groups and their cached items onto the settings store, always in
 * AppContext's hive and under its key paths. The site and group lists are each one string value on
 * the subscriptions and groups keys; they are read afresh on every call and rewritten whole
 * through the id list helpers. Per-site values sit on a subkey named by the site id and per-group
 * values on one named by the group id, while item data goes to the hive's ItemTable. No method
 * here opens a StoreBatch; a caller that wants several calls stored together wraps them in one.
 */
#include "core/subscription_store.h"

#include "core/file_helpers.h"
#include "core/group_identifier.h"
#include "core/id_list.h"
#include "core/options.h"

#include <algorithm>

namespace brindle {
namespace {
const QString kSiteList = QStringLiteral("Site ID List");
const QString kGroupList = QStringLiteral("Group ID List");
const QString kETag = QStringLiteral("ETag");
const QString kLastDownloadError = QStringLiteral("Last Download Error");
const QString kLastModified = QStringLiteral("Last-Modified");

} // namespace

SubscriptionStore::SubscriptionStore(SettingsStore &store, const AppContext &context)
    : m_store(store), m_context(context)
{}

QString SubscriptionStore::newsFile(const QString &siteId) const
{
    return m_context.customFolder + siteId + QStringLiteral("/news.xml");
}

QString SubscriptionStore::siteKey(const QString &siteId) const
{
    // The store splits paths on backslashes, so an id holding one would name a deeper key.
    return m_context.subscriptionsKey + u'\\' + siteId;
}

QString SubscriptionStore::groupKey(const QString &groupId) const
{
    return m_context.groupsKey + u'\\' + groupId;
}

QString SubscriptionStore::listValue(const QString &key, const QString &name) const
{
    return m_store.GetValue(m_context.hive, key, name).toText();
}

QStringList SubscriptionStore::siteIds() const
{
    return idListEntries(listValue(m_context.subscriptionsKey, kSiteList));
}

QStringList SubscriptionStore::groupIds() const
{
    return idListEntries(listValue(m_context.groupsKey, kGroupList));
}

int SubscriptionStore::Site_Count() const
{
    return int(siteIds().size());
}

QString SubscriptionStore::Site_ID(int n) const
{
    // Each call reads and splits the whole list again, so a loop over n sites does n reads. An n
    // outside 1..count gives "" through QList::value.
    return siteIds().value(n - 1);
}

bool SubscriptionStore::isGroupListed(const QString &groupId) const
{
    return idListContains(listValue(m_context.groupsKey, kGroupList), groupId);
}

bool SubscriptionStore::isSiteListed(const QString &siteId) const
{
    return idListContains(listValue(m_context.subscriptionsKey, kSiteList), siteId);
}

QString SubscriptionStore::Site_Title(const QString &siteId) const
{
    // A missing "USER Title" also reads as "", so it falls back the same way as an empty one.
    const QString user = siteValue(siteId, QStringLiteral("USER Title")).toText();
    return user.isEmpty() ? siteValue(siteId, QStringLiteral("CHANNEL Title")).toText() : user;
}

void SubscriptionStore::SAVE_Channel_Details(const QString &siteId, const ChannelDetails &details)
{
    // In one operation, which leaves the values that did not change alone.
    QList<QPair<QString, QString>> values;
    // One pair per ChannelDetails field by index, with the value names taken from
    // ChannelDetails::valueName.
    values.reserve(ChannelDetails::fieldCount);
    for (int field = 0; field < ChannelDetails::fieldCount; ++field)
        values.append({ChannelDetails::valueName(field), details[field]});
    // setStrings writes only under an existing key, so nothing is stored for a site whose key was
    // never created.
    m_store.setStrings(m_context.hive, siteKey(siteId), values);
}

void SubscriptionStore::Remove_Subscription(const QString &siteId)
{
    const QString list = listValue(m_context.subscriptionsKey, kSiteList);
    m_store.SetValue(m_context.hive, m_context.subscriptionsKey, kSiteList,
                     idListRemove(list, siteId), TypeString);
    // Of the site key's values only "Total Items" is deleted here. The titles, the address and the
    // other settings stay on the key.
    m_store.DeleteValue(m_context.hive, siteKey(siteId), QStringLiteral("Total Items"));
    items().removeAll(siteId);
    // Clearing the validators means a later subscription reusing this id starts with a full
    // download, not a conditional one.
    setFeedValidators(siteId, {});
    setLastDownloadError(siteId, QString());
    DeleteFiles(m_context.customFolder + siteId + QStringLiteral("/*"));
}

void SubscriptionStore::Remove_Group(const QString &groupId)
{
    const QString list = listValue(m_context.groupsKey, kGroupList);
    m_store.SetValue(m_context.hive, m_context.groupsKey, kGroupList, idListRemove(list, groupId),
                     TypeString);
    // DeleteKey removes the key only when it has no subkeys; if one exists, the key stays without
    // these three values.
    for (const char16_t *name : {u"Name", u"Icon", u"Sort"})
        m_store.DeleteValue(m_context.hive, groupKey(groupId), QString::fromUtf16(name));
    m_store.DeleteKey(m_context.hive, groupKey(groupId));
}

void SubscriptionStore::listGroup(const QString &groupId)
{
    const QString list = listValue(m_context.groupsKey, kGroupList);
    // Appended only when absent, so a second call for a listed group leaves the list alone and
    // just makes sure the key exists.
    if (!idListContains(list, groupId)) {
        m_store.SetValue(m_context.hive, m_context.groupsKey, kGroupList,
                         idListAppend(list, groupId), TypeString);
    }
    m_store.CreateKey(m_context.hive, groupKey(groupId));
}

void SubscriptionStore::setGroupValues(const QString &groupId, const QString &name,
                                       const QString &iconPath, bool sorted)
{
    setGroupText(groupId, QStringLiteral("Name"), name);
    setGroupText(groupId, QStringLiteral("Icon"), iconPath);
    // The int goes through toStoredNumber and is stored as 1 or 0.
    m_store.SetValue(m_context.hive, groupKey(groupId), QStringLiteral("Sort"), sorted ? 1 : 0,
                     TypeNumber);
}

QString SubscriptionStore::createGroup(const QString &name, const QString &iconPath, bool sorted,
                                       const QDateTime &now)
{
    // The current ids are passed so that newGroupId can move past one already taken.
    const QString groupId = newGroupId(now, groupIds());
    listGroup(groupId);
    // Must follow listGroup, whose CreateKey makes the key these writes need.
    setGroupValues(groupId, name, iconPath, sorted);
    return groupId;
}

void SubscriptionStore::createSubscription(const NewSubscription &subscription)
{
    const QString &id = subscription.siteId;
    // Created first because SetValue writes only under an existing key, and every value written
    // below would otherwise be dropped without notice.
    m_store.CreateKey(m_context.hive, siteKey(id));
    const QString list = listValue(m_context.subscriptionsKey, kSiteList);
    m_store.SetValue(m_context.hive, m_context.subscriptionsKey, kSiteList, idListAppend(list, id),
                     TypeString);
    SAVE_Channel_Details(id, subscription.channel);
    setSiteText(id, QStringLiteral("RSS URL"), subscription.address);
    setSiteText(id, QStringLiteral("Icon"), subscription.iconFile);
    setSiteText(id, QStringLiteral("Group"), subscription.groupId);
    setSiteText(id, QStringLiteral("USER Title"), subscription.userTitle);
    setSiteNumber(id, QStringLiteral("Check Interval Enabled"), 2);
    // The root default is copied once, so later changes to it do not reach this subscription. A
    // missing default reads as 0.
    setSiteNumber(id, QStringLiteral("Check Interval Minutes"),
                  m_store
                      .GetValue(m_context.hive, m_context.rootKey,
                                QStringLiteral("Default Check Interval Minutes"))
                      .toNumber());
    for (const char16_t *name : {u"External Browser", u"Auto Display", u"Daily CC Check"})
        setSiteNumber(id, QString::fromUtf16(name), 2);
    // A key left by an earlier subscription may still hold them: the first download is whole.
    setFeedValidators(id, {});
    setLastDownloadError(id, QString());
}

void SubscriptionStore::ResetCountdown(const QString &siteId, bool onlyShorten)
{
    const QString name = QStringLiteral("Minutes To Update");
    const CheckInterval interval = subscriptionCheckInterval(m_store, m_context, siteId);
    // An inactive interval sets the countdown to 0, whatever onlyShorten says.
    if (!interval.active) {
        setSiteNumber(siteId, name, 0);
        return;
    }
    // With an interval of 30, a countdown of 45 drops to 30, while 10 stays 10. A missing
    // countdown reads as 0 and is not written.
    if (onlyShorten) {
        if (siteValue(siteId, name).toNumber() > interval.minutes)
            setSiteNumber(siteId, name, interval.minutes);
        return;
    }
    setSiteNumber(siteId, name, interval.minutes);
}

StoreValue SubscriptionStore::siteValue(const QString &siteId, const QString &name) const
{
    return m_store.GetValue(m_context.hive, siteKey(siteId), name);
}

void SubscriptionStore::setSiteText(const QString &siteId, const QString &name, const QString &text)
{
    m_store.SetValue(m_context.hive, siteKey(siteId), name, text, TypeString);
}

void SubscriptionStore::setSiteNumber(const QString &siteId, const QString &name, qint32 number)
{
    m_store.SetValue(m_context.hive, siteKey(siteId), name, number, TypeNumber);
}

HttpValidators SubscriptionStore::feedValidators(const QString &siteId) const
{
    return {siteValue(siteId, kETag).toText(), siteValue(siteId, kLastModified).toText()};
}

void SubscriptionStore::setFeedValidators(const QString &siteId, const HttpValidators &validators)
{
    // The stored pair is read first so that unchanged values are not written again. For example,
    // the same ETag with an emptied Last-Modified deletes only "Last-Modified".
    const HttpValidators stored = feedValidators(siteId);
    const auto write = [&](const QString &name, const QString &old, const QString &value) {
        if (value == old)
            return;
        // An empty value is deleted, not written; both a deleted and an empty value read back as
        // "" through toText.
        if (value.isEmpty())
            m_store.DeleteValue(m_context.hive, siteKey(siteId), name);
        else
            setSiteText(siteId, name, value);
    };
    write(kETag, stored.etag, validators.etag);
    write(kLastModified, stored.lastModified, validators.lastModified);
}

QString SubscriptionStore::lastDownloadError(const QString &siteId) const
{
    return siteValue(siteId, kLastDownloadError).toText();
}

void SubscriptionStore::setLastDownloadError(const QString &siteId, const QString &reason)
{
    // A missing value and "" both read as "", so clearing an error that is already clear writes
    // nothing.
    if (reason == lastDownloadError(siteId))
        return;
    if (reason.isEmpty())
        m_store.DeleteValue(m_context.hive, siteKey(siteId), kLastDownloadError);
    else
        setSiteText(siteId, kLastDownloadError, reason);
}

StoreValue SubscriptionStore::groupValue(const QString &groupId, const QString &name) const
{
    return m_store.GetValue(m_context.hive, groupKey(groupId), name);
}

void SubscriptionStore::setGroupText(const QString &groupId, const QString &name,
                                     const QString &text)
{
    m_store.SetValue(m_context.hive, groupKey(groupId), name, text, TypeString);
}

ItemTable &SubscriptionStore::items() const
{
    // Items live in the hive's ItemTable, apart from its keys.
    return m_store.items(m_context.hive);
}

StoreValue SubscriptionStore::itemValue(const QString &siteId, int number,
                                        const QString &name) const
{
    return items().value(siteId, number, ItemTable::columnOf(name));
}

void SubscriptionStore::setItemText(const QString &siteId, int number, const QString &name,
                                    const QString &text)
{
    items().setText(siteId, number, ItemTable::columnOf(name), text);
}

void SubscriptionStore::setItemValues(const QString &siteId, int number,
                                      const QList<QPair<QString, QString>> &namesAndTexts)
{
    // Each name is mapped to its ItemTable column here, in order, so setTexts gets the whole item
    // in one call.
    std::vector<std::pair<int, QString>> texts;
    texts.reserve(std::size_t(namesAndTexts.size()));
    for (const auto &[name, text] : namesAndTexts)
        texts.emplace_back(ItemTable::columnOf(name), text);
    items().setTexts(siteId, number, texts);
}

void SubscriptionStore::removeItem(const QString &siteId, int number)
{
    items().removeItem(siteId, number);
}

} // namespace brindle
