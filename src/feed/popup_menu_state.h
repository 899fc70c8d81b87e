#pragma once

#include <QString>

#include <array>

namespace brindle {

class NewsNode;

// One entry of a menu: its caption ("-" for a separator) and whether it can be chosen.
struct MenuEntry
{
    QString caption;
    bool enabled = true;

    friend bool operator==(const MenuEntry &a, const MenuEntry &b)
    {
        return a.caption == b.caption && a.enabled == b.enabled;
    }
};

// The popup menu of the tree and the activity log. The entry positions are fixed: the command
// handlers tell the entries apart by them.
struct PopupMenuState
{
    enum Entry
    {
        MarkRead = 0,
        MarkUnread = 1,
        Subscription = 3,
        Group = 4,
        CustomContent = 5,
        Settings = 7,
        UpdateAll = 9,
        ClearLog = 11,
        Help = 13,
        Donate = 14,
        About = 15,
        MakersSite = 17,
        Exit = 19,
        EntryCount = 20
    };
    enum SubscriptionEntry
    {
        SubscriptionAdd = 0,
        SubscriptionEdit = 1,
        SubscriptionDelete = 2,
        SubscriptionUpdate = 4,
        SubscriptionEntryCount = 5
    };
    enum GroupEntry
    {
        GroupAdd = 0,
        GroupEdit = 1,
        GroupDelete = 2,
        GroupEntryCount = 3
    };
    enum CustomContentEntry
    {
        CheckWithoutContent = 0,
        CheckAll = 1,
        CheckSelected = 2,
        CustomContentEntryCount = 3
    };

    std::array<MenuEntry, EntryCount> entries;
    std::array<MenuEntry, SubscriptionEntryCount> subscriptionMenu;
    std::array<MenuEntry, GroupEntryCount> groupMenu;
    std::array<MenuEntry, CustomContentEntryCount> customContentMenu;
};

// Where the popup was opened.
struct PopupOrigin
{
    enum class Place
    {
        GroupNode,
        SubscriptionNode,
        ItemNode,
        EmptyTreeSpace,
        LogList
    };

    Place place = Place::EmptyTreeSpace;
    QString title;       // a subscription node's title (its tag)
    bool unread = false; // an item node's tag holds the unread marker
    bool read = false;   // an item node's tag holds the read marker

    static PopupOrigin emptyTreeSpace() { return {}; }
    static PopupOrigin logList() { return {Place::LogList, {}, false, false}; }
    // Classifies a node by its tag, as the click handling does: a tag holding "GROUP" is a
    // group's, one holding an item marker an item's, any other a subscription's. A null node
    // is empty tree space.
    static PopupOrigin forNode(const NewsNode *node);
};

// The menu as built, before any set-up: every entry enabled, with its plain caption.
PopupMenuState initialPopupMenu();

// The menu as set up for opening at origin. Entries the set-up does not touch keep their state
// from current (over the log list that includes the entries of the two sub-menus). "Update ALL
// Subscriptions" follows anySubscription.
PopupMenuState setUpPopupMenu(const PopupMenuState &current, const PopupOrigin &origin,
                              bool anySubscription);

} // namespace brindle
