#pragma once

#include "core/app_context.h"
#include "core/desktop_hooks.h"
#include "core/options.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "feed/news_tree.h"

namespace brindle {

class FeedMergeJob;

// Builds the news tree from the store and keeps titles, counts, colours and item states of tree
// and store in step.
class NewsTreeController
{
public:
    NewsTreeController(SettingsStore &store, const AppContext &context, NewsTree &tree,
                       DesktopHooks hooks = {});

    NewsTree &tree() const { return m_tree; }
    SubscriptionStore &subscriptions() { return m_subscriptions; }
    const Options &options() const { return m_options; }
    const AppContext &context() const { return m_context; }
    const DesktopHooks &hooks() const { return m_hooks; }

    // Empties the tree and builds it again: LOAD_Groups, then LOAD_Subscriptions.
    void buildTree();

    void LOAD_Groups();
    void ADD_Group_Node(const QString &groupId);
    void LOAD_Subscriptions();
    void ADD_Site_Node(const QString &siteId);
    void LOAD_Site_Items(const QString &siteId);
    void UPDATE_Site_Title(const QString &siteId, bool alertsOn, bool updateGroup);
    void UPDATE_Group_Title(const QString &groupId);
    void UPDATE_All_Site_Titles(bool alertsOn);
    void UPDATE_All_Group_Titles();
    // Marks the selected item, or every item of the selected subscription, read or unread.
    void MARK_Read_Status(bool read);
    // Marks every item of these subscriptions read, in one store transaction, and updates their
    // titles and their groups' titles.
    void markSubscriptionsRead(const QStringList &siteIds);
    void MOVE_Site_To_Group(const QString &siteId, const QString &groupId);
    // Gives an item node a new status: its tag, and the bold text and icon that go with it.
    void setItemTag(NewsNode *item, const QString &tag);

    // Another process (brindle-cli) may have written the store since the tree was built: its
    // merges renumber items, and a state written by an old number would land on another item.
    // When the store changed elsewhere, subscriptions added or removed there are added or
    // removed here, and the items of every subscription whose items differ are read again,
    // as stored; the selected node stays selected. True when the store had changed.
    bool syncWithStore();
    // syncWithStore, then the number the item (siteId, n) has now; 0 when it is gone, or while
    // a merge rewrites the subscription's items.
    int syncItem(const QString &siteId, int n);

    // While a merge rewrites a subscription's items in the store, its old numbers mean nothing
    // there: marks on its items change the tree only and are kept, by the items' old numbers,
    // for the merge to store on the items they belong to.
    void beginItemRewrite(const QString &siteId);
    QHash<int, QString> endItemRewrite(const QString &siteId);
    bool isRewritingItems(const QString &siteId) const { return m_rewrites.contains(siteId); }
    // The merge whose transaction is open, if any: one at a time.
    FeedMergeJob *activeMerge() const { return m_activeMerge; }
    void setActiveMerge(FeedMergeJob *job) { m_activeMerge = job; }
    // Completes the active merge at once, if there is one: before anything that reads items
    // back from the store.
    void finishActiveMerge();

private:
    // The options a title is made with, read once for many titles.
    struct TitleOptions
    {
        bool shortNewMessage = false;
        bool colouredTitles = false;
    };
    TitleOptions titleOptions() const;
    void updateSiteTitle(const QString &siteId, bool alertsOn, bool updateGroup,
                         const TitleOptions &options);
    // ADD_Site_Node without the items, the node it added (none for a subscription of no group).
    NewsNode *addSiteNodeWithoutItems(const QString &siteId);
    // The option that keeps "new" marks is read once by the caller: thousands of reads of it
    // between the items' reads each went to the disk again.
    // count: the subscription's "Total Items". With toSettle, tags that lose their "new" mark
    // are not written item by item: they are added there as runs, to be written at once.
    void loadSiteItems(NewsNode *subscription, const QString &siteId, qint32 count,
                       bool preserveNewOption, std::vector<ItemTable::TagRun> *toSettle = nullptr);
    // Title and tag of items 1..count, "" where an item is missing.
    std::vector<std::pair<CompactText, QString>> storedTitlesAndTags(const QString &siteId,
                                                                     qint32 count) const;
    QString iconImageKey(const QString &key, const QString &iconFile, const QString &fallback);
    void advanceSplash();
    NewsNode *restoreDefaultGroup();
    void markItem(NewsNode *item, const QString &siteId, bool read);
    void markSiteItems(const QString &siteId, bool read);
    bool itemsMatchStore(const QString &siteId, const NewsNode *subscription);
    void reloadSiteItems(const QString &siteId);
    NewsNode *findItemByText(const QString &siteId, const QString &text) const;

    SettingsStore &m_store;
    const AppContext &m_context;
    NewsTree &m_tree;
    DesktopHooks m_hooks;
    SubscriptionStore m_subscriptions;
    Options m_options;
    bool m_building = false;
    bool m_reloading = false; // items are read as stored, without start-up's rewrites
    qint64 m_storeVersion = -1;
    QHash<QString, QHash<int, QString>> m_rewrites; // marks kept during a rewrite, by site
    FeedMergeJob *m_activeMerge = nullptr;
};

} // namespace brindle
