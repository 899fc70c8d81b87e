/*
 * Builds and keeps the news tree in step with the settings store: groups, then subscriptions, then
 * each subscription's items are read and turned into nodes, with tag changes written back either
 * item by item or as runs in one batch. buildTree does a full rebuild under one listener reset.
 * syncWithStore compares the store's data version and reconciles subscriptions, groups and item
 * lists, then finds the lost selection again. Title updates count each subscription's item tags,
 * store the new count, and feed group titles, which sum those stored counts. While a
 * subscription's items are being rewritten elsewhere, read-state changes are collected in
 * m_rewrites instead of written.
 */
#include "feed/news_tree_controller.h"

#include "feed/feed_merge_job.h"

#include "core/file_helpers.h"
#include "feed/icon_check.h"
#include "feed/item_status.h"

#include <optional>

namespace brindle {
namespace {

// Neighbours whose tags change alike are written as one run.
void addToRuns(std::vector<ItemTable::TagRun> &runs, const QString &siteId, int number,
               const QString &from, const QString &to)
{
    // A run only grows at its end: item 5 extends a run ending at 4 when the site and both tags
    // match; otherwise, or on a gap, a new one-item run is started.
    if (!runs.empty()) {
        ItemTable::TagRun &run = runs.back();
        if (run.last == number - 1 && run.from == from && run.to == to && run.site == siteId) {
            run.last = number;
            return;
        }
    }
    runs.push_back({siteId, number, number, from, to});
}

const QString kGroupTag = QStringLiteral("GROUP");
const QString kTotalItems = QStringLiteral("Total Items");
const QString kNewCount = QStringLiteral("New Count");
const QString kGroup = QStringLiteral("Group");
const QString kName = QStringLiteral("Name");

// Red, green and blue packed as NewsNode::background expects.
constexpr qint32 kNewColour = colourValue(220, 255, 220);
constexpr qint32 kUnreadColour = colourValue(255, 255, 220);
constexpr qint32 kPlainColour = colourValue(255, 255, 255);

} // namespace

NewsTreeController::NewsTreeController(SettingsStore &store, const AppContext &context,
                                       NewsTree &tree, DesktopHooks hooks)
    : m_store(store), m_context(context), m_tree(tree), m_hooks(hooks),
      m_subscriptions(store, context), m_options(store, context)
{}

void NewsTreeController::advanceSplash()
{
    // The splash moves only during buildTree, which sets m_building, and only when a splash hook
    // is given.
    if (m_building && m_hooks.splash)
        m_hooks.splash->advance();
}

void NewsTreeController::finishActiveMerge()
{
    if (m_activeMerge)
        m_activeMerge->completeNow();
}

void NewsTreeController::buildTree()
{
    // Items read from the store in the middle of a merge's rewrite would be half the new list.
    finishActiveMerge();
    // One transaction for the whole build: the tag and count rewrites of a large store cost a
    // commit each otherwise.
    StoreBatch batch(m_store, m_context.hive);
    // m_building lets advanceSplash run; beginRebuild makes the listener hear one reset instead of
    // each of the thousands of insertions below.
    m_building = true;
    m_tree.beginRebuild();
    m_tree.clear();
    // Groups go first: a subscription is only given a node under an existing group node.
    LOAD_Groups();
    LOAD_Subscriptions();
    m_tree.endRebuild();
    m_building = false;
    // Taken after the build, so syncWithStore sees a change only once the store moves on from what
    // the tree was built from.
    m_storeVersion = m_store.dataVersion(m_context.hive);
}

bool NewsTreeController::syncWithStore()
{
    // Unchanged version means nothing to do and false; true tells callers that the tree may have
    // changed.
    const qint64 version = m_store.dataVersion(m_context.hive);
    if (version == m_storeVersion)
        return false;
    m_storeVersion = version;

    // The selection is found again by its place and text after the reload.
    const NewsNode *selected = m_tree.selected();
    // The kind, key, parent key and text are copied now because the selected node may be freed by
    // the removals below; the pointer itself is only tested for null afterwards.
    const NewsNode::Kind selectedKind = selected ? selected->kind() : NewsNode::Kind::Group;
    const QString selectedKey = selected ? selected->key() : QString();
    const QString selectedSite = selected && selected->kind() == NewsNode::Kind::Item
                                     ? selected->parent()->key()
                                     : QString();
    const QString selectedText = selected ? selected->text() : QString();

    const QStringList siteIds = m_subscriptions.siteIds();
    // Gone subscriptions are collected first and removed after the walk, since removing during it
    // would shift rows under the loop.
    QList<NewsNode *> gone;
    for (int g = 0; g < m_tree.rootCount(); ++g) {
        NewsNode *group = m_tree.root(g);
        for (int s = 0; s < m_tree.childCount(group); ++s) {
            NewsNode *subscription = m_tree.child(group, s);
            if (!siteIds.contains(subscription->key()))
                gone << subscription;
        }
    }
    for (NewsNode *subscription : gone) {
        // The group is read before removal because the node is freed by remove.
        const QString groupId = subscription->parent() ? subscription->parent()->key() : QString();
        m_tree.remove(subscription);
        UPDATE_Group_Title(groupId);
    }
    // Groups first: a subscription added under a group made elsewhere needs its node.
    const QStringList groupIds = m_subscriptions.groupIds();
    for (const QString &groupId : groupIds) {
        if (!m_tree.group(groupId)) {
            ADD_Group_Node(groupId);
            UPDATE_Group_Title(groupId);
        }
    }
    for (const QString &siteId : siteIds) {
        NewsNode *subscription = m_tree.subscription(siteId);
        if (!subscription) {
            // m_reloading makes loadSiteItems keep the stored tags as they are and write no tag
            // back to the store.
            m_reloading = true;
            ADD_Site_Node(siteId);
            m_reloading = false;
            UPDATE_Site_Title(siteId, false, true);
        } else if (!itemsMatchStore(siteId, subscription)) {
            reloadSiteItems(siteId);
        }
    }
    // A group deleted elsewhere goes once nothing is left in it.
    for (int g = m_tree.rootCount() - 1; g >= 0; --g) {
        // Walked from the last root back so removing one does not shift the roots still to visit.
        NewsNode *group = m_tree.root(g);
        if (!groupIds.contains(group->key()) && m_tree.childCount(group) == 0)
            m_tree.remove(group);
    }

    // Only when the old selection was removed; an item is found by title since its number may have
    // changed.
    if (selected && !m_tree.selected()) {
        NewsNode *again = nullptr;
        if (selectedKind == NewsNode::Kind::Item)
            again = findItemByText(selectedSite, selectedText);
        else if (selectedKind == NewsNode::Kind::Subscription)
            again = m_tree.subscription(selectedKey);
        else
            again = m_tree.group(selectedKey);
        if (again)
            m_tree.setSelected(again);
    }
    return true;
}

int NewsTreeController::syncItem(const QString &siteId, int n)
{
    // While the subscription's items are being rewritten the number is not trusted, and 0 means no
    // item.
    if (isRewritingItems(siteId))
        return 0;
    const NewsNode *item = m_tree.item(siteId, n);
    const QString text = item ? item->text() : QString();
    // With no store change the number stands if the item exists. Otherwise, e.g. item 7 whose
    // title now sits at item 9, the title search returns 9; 0 when the title is gone.
    if (!syncWithStore())
        return item ? n : 0;
    const NewsNode *now = m_tree.item(siteId, n);
    if (now && now->hasText(text))
        return n;
    const NewsNode *moved = findItemByText(siteId, text);
    return moved ? moved->number() : 0;
}

bool NewsTreeController::itemsMatchStore(const QString &siteId, const NewsNode *subscription)
{
    const qint32 count = m_subscriptions.siteValue(siteId, kTotalItems).toNumber();
    // A negative stored count is taken as zero items.
    if (m_tree.childCount(subscription) != qMax(count, 0))
        return false;
    const std::vector<std::pair<CompactText, QString>> stored = storedTitlesAndTags(siteId, count);
    for (int n = 1; n <= count; ++n) {
        const NewsNode *item = m_tree.item(siteId, n);
        if (!item)
            return false;
        // Title and read state: "<NEW>" dropped on viewing is not written, so it may differ.
        const auto &[title, tag] = stored[std::size_t(n - 1)];
        // The title must match exactly, but the tag is compared only on whether it holds the
        // unread mark.
        if (!item->hasText(title.toString()) ||
            item->tag().contains(status::unread()) != tag.contains(status::unread()))
            return false;
    }
    return true;
}

std::vector<std::pair<CompactText, QString>>
NewsTreeController::storedTitlesAndTags(const QString &siteId, qint32 count) const
{
    // Every item's title and tag in one read, placed by number; numbers up to the count without
    // an item read as missing, items past it are left out.
    std::vector<std::pair<CompactText, QString>> stored(static_cast<std::size_t>(qMax(count, 0)));
    m_subscriptions.items().visitTitlesAndTags(
        siteId, [&stored, count](int number, CompactText &&title, const StoreValue &tag) {
            if (number >= 1 && number <= count)
                stored[std::size_t(number - 1)] = {std::move(title), tag.toText()};
        });
    return stored;
}

void NewsTreeController::reloadSiteItems(const QString &siteId)
{
    // Called only for a subscription in the tree: the node is used without a null check.
    NewsNode *subscription = m_tree.subscription(siteId);
    // loadSiteItems collapses the node, so its expanded state is kept and put back after the load.
    const bool expanded = subscription->isExpanded();
    m_tree.removeChildren(subscription);
    m_reloading = true;
    LOAD_Site_Items(siteId);
    m_reloading = false;
    m_tree.setExpanded(subscription, expanded);
    // The item counts may have changed, so the subscription's title and its group's are redone.
    UPDATE_Site_Title(siteId, false, true);
}

NewsNode *NewsTreeController::findItemByText(const QString &siteId, const QString &text) const
{
    const NewsNode *subscription = m_tree.subscription(siteId);
    if (!subscription)
        return nullptr;
    // Linear scan in row order; the first item with the same title wins.
    for (int row = 0; row < m_tree.childCount(subscription); ++row) {
        NewsNode *item = m_tree.child(subscription, row);
        if (item->hasText(text))
            return item;
    }
    return nullptr;
}

QString NewsTreeController::iconImageKey(const QString &key, const QString &iconFile,
                                         const QString &fallback)
{
    // An invalid icon gives the fallback key; a valid one is registered once under the node's key,
    // which is returned even with no image hook.
    if (!Is_Valid_Icon(iconFile))
        return fallback;
    if (m_hooks.images && !m_hooks.images->hasImage(key))
        m_hooks.images->addImage(key, iconFile);
    return key;
}

void NewsTreeController::LOAD_Groups()
{
    // The list is read once: a broken group removed on the way must not make the walk skip the
    // group after it.
    QStringList groupIds = m_subscriptions.groupIds();
    // An empty group list gets the default group, listed and named in the store, so subscriptions
    // have somewhere to go.
    if (groupIds.isEmpty()) {
        m_subscriptions.listGroup(m_context.defaultGroupId);
        m_subscriptions.setGroupText(m_context.defaultGroupId, kName,
                                     QStringLiteral("Subscriptions"));
        groupIds = QStringList{m_context.defaultGroupId};
    }
    // Set before any group is added so each root is inserted at its sorted place.
    m_tree.setSortRoots(m_options.isOn(Option::SortGroups));
    for (const QString &groupId : groupIds)
        ADD_Group_Node(groupId);
}

void NewsTreeController::ADD_Group_Node(const QString &groupId)
{
    advanceSplash();
    const QString name = m_subscriptions.groupValue(groupId, kName).toText();
    // A group without a name is removed from the store and gets no node; its subscriptions move to
    // the default group when added.
    if (name.isEmpty()) {
        m_subscriptions.Remove_Group(groupId);
        return;
    }
    const QString icon = m_subscriptions.groupValue(groupId, QStringLiteral("Icon")).toText();
    const QString image = iconImageKey(groupId, icon, QStringLiteral("group"));
    m_tree.addGroup(groupId, name, kGroupTag, image);
}

void NewsTreeController::LOAD_Subscriptions()
{
    // The subscriptions' own values first, then their items: each subscription's values lie
    // next to the others' in the store, which reading items in between would push out of
    // its cache.
    const QStringList siteIds = m_subscriptions.siteIds();
    // An entry stays null for a subscription whose group could not be found; later passes skip
    // those.
    std::vector<NewsNode *> added;
    added.reserve(std::size_t(siteIds.size()));
    for (const QString &siteId : siteIds)
        added.push_back(addSiteNodeWithoutItems(siteId));
    // Each shown subscription's count, a value of its own like those above.
    std::vector<qint32> counts(added.size(), 0);
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i])
            counts[i] = m_subscriptions.siteValue(siteIds.at(qsizetype(i)), kTotalItems).toNumber();
    }
    const bool preserveNew = m_options.isOn(Option::PreserveNewStatus);
    // New items of the last run become unread ones run by run rather than item by item, each
    // subscription's as soon as its items are read (their pages are still in the store's
    // cache then), all in one batch from the first subscription that has any.
    std::vector<ItemTable::TagRun> toSettle;
    std::optional<StoreBatch> settling;
    // The splash moves on as the items come, the longer part.
    for (std::size_t i = 0; i < added.size(); ++i) {
        advanceSplash();
        if (!added[i])
            continue;
        loadSiteItems(added[i], siteIds.at(qsizetype(i)), counts[i], preserveNew,
                      preserveNew ? nullptr : &toSettle);
        if (toSettle.empty())
            continue;
        // The batch opens lazily at the first subscription with runs, and nothing is opened if
        // none has any.
        if (!settling)
            settling.emplace(m_store, m_context.hive);
        m_subscriptions.items().replaceTags(toSettle);
        toSettle.clear();
    }
    if (settling)
        settling->commit();
    // Site titles skip their groups; every group title is then done once here.
    UPDATE_All_Site_Titles(false);
    UPDATE_All_Group_Titles();
}

void NewsTreeController::ADD_Site_Node(const QString &siteId)
{
    advanceSplash();
    addSiteNodeWithoutItems(siteId);
    // If the node could not be placed, LOAD_Site_Items finds no subscription and loads nothing.
    LOAD_Site_Items(siteId);
}

NewsNode *NewsTreeController::addSiteNodeWithoutItems(const QString &siteId)
{
    // The subscription's custom folder is made before anything else is read.
    CreateFolder(m_context.customFolder + siteId);
    const QString icon = m_subscriptions.siteValue(siteId, QStringLiteral("Icon")).toText();
    const QString image = iconImageKey(siteId, icon, QStringLiteral("site"));
    const QString title = m_subscriptions.Site_Title(siteId);
    m_subscriptions.ResetCountdown(siteId, false);

    QString groupId = m_subscriptions.siteValue(siteId, kGroup).toText();
    // A subscription pointing at an unlisted group is moved in the store to the default group.
    if (!m_subscriptions.isGroupListed(groupId)) {
        m_subscriptions.Remove_Group(groupId);
        m_subscriptions.setSiteText(siteId, kGroup, m_context.defaultGroupId);
        groupId = m_context.defaultGroupId;
    }
    NewsNode *group = m_tree.group(groupId);
    if (!group && groupId == m_context.defaultGroupId)
        group = restoreDefaultGroup();
    if (!group)
        return nullptr;
    // The bare title is kept as the node's tag as well as its text; updateSiteTitle builds the
    // shown text from that tag.
    NewsNode *added = m_tree.addSubscription(group, siteId, title, title, image);
    // Set again for each subscription added, from the group's stored "Sort" value.
    m_tree.setSortChildren(group,
                           m_subscriptions.groupValue(groupId, QStringLiteral("Sort")).toBool());
    return added;
}

NewsNode *NewsTreeController::restoreDefaultGroup()
{
    // A store whose group list lost the default group would otherwise hide every subscription
    // sent there.
    m_subscriptions.listGroup(m_context.defaultGroupId);
    if (m_subscriptions.groupValue(m_context.defaultGroupId, kName).toText().isEmpty()) {
        m_subscriptions.setGroupText(m_context.defaultGroupId, kName,
                                     QStringLiteral("Subscriptions"));
    }
    // The name set above keeps ADD_Group_Node from removing the group again.
    ADD_Group_Node(m_context.defaultGroupId);
    return m_tree.group(m_context.defaultGroupId);
}

void NewsTreeController::LOAD_Site_Items(const QString &siteId)
{
    // No run list is given, so any tag change is written to the store item by item.
    loadSiteItems(m_tree.subscription(siteId), siteId,
                  m_subscriptions.siteValue(siteId, kTotalItems).toNumber(),
                  m_options.isOn(Option::PreserveNewStatus));
}

void NewsTreeController::loadSiteItems(NewsNode *subscription, const QString &siteId, qint32 count,
                                       bool preserveNewOption,
                                       std::vector<ItemTable::TagRun> *toSettle)
{
    // A missing node or a count of zero or less leaves the tree untouched.
    if (!subscription || count <= 0)
        return;
    // During a reload the stored tags are kept whatever the option says.
    const bool preserveNew = m_reloading || preserveNewOption;
    std::vector<std::pair<CompactText, QString>> stored = storedTitlesAndTags(siteId, count);
    // Most items of a subscription share a few tags: what a tag makes of a node is worked out
    // once per run of equal tags.
    QString lastStored;
    QString tag;
    QString image;
    bool bold = false;
    bool first = true;
    std::vector<std::unique_ptr<NewsNode>> items;
    items.reserve(std::size_t(count));
    for (int n = 1; n <= count; ++n) {
        auto &[title, storedTag] = stored[std::size_t(n - 1)];
        // Stored tags "A", "A", "B" work out the tag, image and bold twice, not three times.
        if (first || storedTag != lastStored) {
            first = false;
            lastStored = storedTag;
            tag = preserveNew ? storedTag : status::without(storedTag, status::isNew());
            // A tag left empty by dropping the new mark becomes the read tag.
            if (tag.isEmpty())
                tag = status::read();
            image = status::imageKey(tag);
            bold = status::isBold(tag);
        }
        // A changed tag goes back to the store, as a run or as one write, except during a reload.
        if (tag != storedTag && !m_reloading) {
            if (toSettle)
                addToRuns(*toSettle, siteId, n, storedTag, tag);
            else
                m_subscriptions.setItemText(siteId, n, QStringLiteral("Tag"), tag);
        }
        items.push_back(m_tree.makeItem(n, std::move(title), tag, image, bold));
    }
    // The old items handed back are freed right here, when the returned vector is destroyed.
    m_tree.swapItems(subscription, std::move(items));
    m_tree.setExpanded(subscription, false);
}

void NewsTreeController::UPDATE_Site_Title(const QString &siteId, bool alertsOn, bool updateGroup)
{
    // Options are read on each call; UPDATE_All_Site_Titles reads them once for all subscriptions.
    updateSiteTitle(siteId, alertsOn, updateGroup, titleOptions());
}

NewsTreeController::TitleOptions NewsTreeController::titleOptions() const
{
    return {m_options.isOn(Option::ShortNewMessage), m_options.isOn(Option::ColouredTitles)};
}

void NewsTreeController::updateSiteTitle(const QString &siteId, bool alertsOn, bool updateGroup,
                                         const TitleOptions &options)
{
    NewsNode *subscription = m_tree.subscription(siteId);
    if (m_tree.isEmpty() || !subscription)
        return;
    const qint32 count = m_subscriptions.siteValue(siteId, kTotalItems).toNumber();
    int newItems = 0;
    int unread = 0;
    int arrived = 0;
    // Items 1..count, each counted once: a subscription's children are its items, one node to
    // a number.
    for (int row = 0; row < subscription->childCount(); ++row) {
        NewsNode *item = subscription->child(row);
        // Nodes numbered outside 1..count are left out of every count.
        if (item->number() < 1 || item->number() > count)
            continue;
        // The very-new mark is dropped from the item's tag as it is counted as just arrived.
        if (item->tag().contains(status::veryNew())) {
            m_tree.setTag(item, status::without(item->tag(), status::veryNew()));
            ++arrived;
        }
        if (item->tag().contains(status::isNew())) {
            ++newItems;
            m_tree.setBold(subscription, true);
        }
        if (item->tag().contains(status::unread()))
            ++unread;
    }
    // Written before the group update, which sums the stored "New Count" values.
    m_subscriptions.setSiteNumber(siteId, kNewCount, newItems);
    if (updateGroup)
        UPDATE_Group_Title(m_subscriptions.siteValue(siteId, kGroup).toText());

    // The bare title that addSiteNodeWithoutItems put into the tag.
    const QString &title = subscription->tag();
    if (options.shortNewMessage) {
        m_tree.setText(subscription,
                       newItems == 0 ? title : title + QStringLiteral(" (%1)").arg(newItems));
    } else {
        // 3 new, 5 unread and 20 in all gives "Title (3 New, 5 Unread, 20 Total)"; the short form
        // gives "Title (3)" and just "Title" with none new.
        m_tree.setText(subscription, title + QStringLiteral(" (%1 New, %2 Unread, %3 Total)")
                                                 .arg(newItems)
                                                 .arg(unread)
                                                 .arg(count));
    }
    qint32 colour = kPlainColour;
    // New items take precedence over unread ones when choosing the colour.
    if (options.colouredTitles)
        colour = newItems > 0 ? kNewColour : unread > 0 ? kUnreadColour : kPlainColour;
    m_tree.setBackground(subscription, colour);

    // Bold is cleared only here, when nothing arrived and nothing is new.
    if (arrived == 0) {
        if (newItems == 0)
            m_tree.setBold(subscription, false);
        return;
    }
    if (m_hooks.tray && m_hooks.tray->isInTray())
        m_hooks.tray->startBlinking();
    const bool windowAway = m_hooks.window && m_hooks.window->isMinimisedOrHidden();
    // The alert needs alertsOn and an alert hook, and then shows if the ShowAlert option is off or
    // the window is minimised or hidden.
    if (alertsOn && m_hooks.alerts && (!m_options.isOn(Option::ShowAlert) || windowAway)) {
        // Fewer than two new items, zero included, read as "item.".
        const QString message = title + QStringLiteral("\r\nhas %1 new ").arg(newItems) +
                                (newItems < 2 ? QStringLiteral("item.") : QStringLiteral("items."));
        m_hooks.alerts->Raise_Alert(m_context.programName + u' ' + m_context.versionText, message,
                                    m_context.alertSeconds, true);
    }
}

void NewsTreeController::UPDATE_Group_Title(const QString &groupId)
{
    NewsNode *group = m_tree.group(groupId);
    if (!group)
        return;
    const QString name = m_subscriptions.groupValue(groupId, kName).toText();
    qint32 total = 0;
    // Without the NewInGroup option the total stays 0 and the group shows only its name.
    if (m_options.isOn(Option::NewInGroup)) {
        // The group node holds exactly the subscriptions whose "Group" names it.
        for (int row = 0; row < group->childCount(); ++row)
            total += m_subscriptions.siteValue(group->child(row)->key(), kNewCount).toNumber();
    }
    m_tree.setText(group, total > 0 ? name + QStringLiteral(" (%1)").arg(total) : name);
}

void NewsTreeController::UPDATE_All_Site_Titles(bool alertsOn)
{
    const TitleOptions options = titleOptions();
    for (const QString &siteId : m_subscriptions.siteIds()) {
        advanceSplash();
        updateSiteTitle(siteId, alertsOn, false, options);
    }
}

void NewsTreeController::UPDATE_All_Group_Titles()
{
    for (const QString &groupId : m_subscriptions.groupIds()) {
        advanceSplash();
        UPDATE_Group_Title(groupId);
    }
}

void NewsTreeController::setItemTag(NewsNode *item, const QString &tag)
{
    // The item's bold state and image follow its new tag.
    m_tree.setTag(item, tag);
    m_tree.setBold(item, status::isBold(tag));
    m_tree.setImageKey(item, status::imageKey(tag));
}

void NewsTreeController::markItem(NewsNode *item, const QString &siteId, bool read)
{
    const QString tag = read ? status::markedRead(item->tag()) : status::markedUnread(item->tag());
    setItemTag(item, tag);
    const auto rewrite = m_rewrites.find(siteId);
    // During a rewrite the tag is kept in memory by number, a later mark of the same number
    // replacing the earlier one, and handed out by endItemRewrite.
    if (rewrite != m_rewrites.end())
        rewrite->insert(item->number(), tag);
    else
        m_subscriptions.setItemText(siteId, item->number(), QStringLiteral("Tag"), tag);
}

void NewsTreeController::beginItemRewrite(const QString &siteId)
{
    // Starts an empty record for the subscription, dropping any one not yet ended.
    m_rewrites.insert(siteId, {});
}

QHash<int, QString> NewsTreeController::endItemRewrite(const QString &siteId)
{
    // An empty record comes back when no rewrite was begun.
    return m_rewrites.take(siteId);
}

void NewsTreeController::MARK_Read_Status(bool read)
{
    // Synced first so the selection and numbers match the store before marking.
    syncWithStore();
    NewsNode *node = m_tree.selected();
    if (!node)
        return;
    NewsNode *subscription = nullptr;
    // An item is marked only when its tag counts as an item tag.
    if (status::isItemTag(node->tag()) && node->kind() == NewsNode::Kind::Item) {
        subscription = node->parent();
        markItem(node, subscription->key(), read);
    } else if (node->kind() == NewsNode::Kind::Subscription) {
        subscription = node;
        // All of a subscription's tag writes share one batch, which ends with this branch, before
        // the title update.
        StoreBatch batch(m_store, m_context.hive);
        markSiteItems(node->key(), read);
    } else {
        return; // groups have nothing to mark
    }
    UPDATE_Site_Title(subscription->key(), false, true);
}

void NewsTreeController::markSiteItems(const QString &siteId, bool read)
{
    const qint32 count = m_subscriptions.siteValue(siteId, kTotalItems).toNumber();
    for (int n = 1; n <= count; ++n) {
        // Numbers without an item node are skipped.
        if (NewsNode *item = m_tree.item(siteId, n))
            markItem(item, siteId, read);
    }
}

void NewsTreeController::markSubscriptionsRead(const QStringList &siteIds)
{
    syncWithStore();
    QStringList groups;
    {
        // The batch ends with this block, before any title is redone.
        StoreBatch batch(m_store, m_context.hive);
        for (const QString &siteId : siteIds) {
            if (!m_tree.subscription(siteId))
                continue;
            markSiteItems(siteId, true);
            const QString groupId = m_subscriptions.siteValue(siteId, kGroup).toText();
            if (!groups.contains(groupId))
                groups << groupId;
        }
    }
    // Each group's title once, not once for each of its subscriptions.
    for (const QString &siteId : siteIds) {
        if (m_tree.subscription(siteId))
            UPDATE_Site_Title(siteId, false, false);
    }
    for (const QString &groupId : std::as_const(groups))
        UPDATE_Group_Title(groupId);
}

void NewsTreeController::MOVE_Site_To_Group(const QString &siteId, const QString &groupId)
{
    // The subscription's node is dropped and made again under the new group, so its items come
    // back from the store.
    finishActiveMerge(); // the subscription's items are read from the store again below
    m_subscriptions.setSiteText(siteId, kGroup, groupId);
    m_tree.remove(m_tree.subscription(siteId));
    ADD_Site_Node(siteId);
    UPDATE_Site_Title(siteId, false, true);
    // Both the old and the new group's titles change, so all groups are redone.
    UPDATE_All_Group_Titles();
}

} // namespace brindle
