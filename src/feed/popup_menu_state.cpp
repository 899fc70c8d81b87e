#include "feed/popup_menu_state.h"

#include "feed/item_status.h"
#include "feed/news_tree.h"

namespace brindle {

PopupOrigin PopupOrigin::forNode(const NewsNode *node)
{
    if (!node)
        return emptyTreeSpace();
    const QString &tag = node->tag();
    PopupOrigin origin;
    if (tag.contains(u"GROUP")) {
        origin.place = Place::GroupNode;
    } else if (status::isItemTag(tag)) {
        origin.place = Place::ItemNode;
        origin.unread = tag.contains(status::unread());
        origin.read = tag.contains(status::read());
    } else {
        origin.place = Place::SubscriptionNode;
        origin.title = tag;
    }
    return origin;
}

PopupMenuState initialPopupMenu()
{
    PopupMenuState menu;
    const char16_t *const captions[PopupMenuState::EntryCount] = {u"Mark As Read",
                                                                  u"Mark As Unread",
                                                                  u"-",
                                                                  u"Subscription",
                                                                  u"Group",
                                                                  u"Custom Content",
                                                                  u"-",
                                                                  u"Settings",
                                                                  u"-",
                                                                  u"Update ALL Subscriptions",
                                                                  u"-",
                                                                  u"Clear Activity Log",
                                                                  u"-",
                                                                  u"Help",
                                                                  u"Donate",
                                                                  u"About",
                                                                  u"-",
                                                                  u"Vantory",
                                                                  u"-",
                                                                  u"Exit"};
    for (int i = 0; i < PopupMenuState::EntryCount; ++i)
        menu.entries[std::size_t(i)] = {QString::fromUtf16(captions[i]), true};
    menu.subscriptionMenu = {{{QStringLiteral("Add"), true},
                              {QStringLiteral("Edit"), true},
                              {QStringLiteral("Delete"), true},
                              {QStringLiteral("-"), true},
                              {QStringLiteral("Update Subscription"), true}}};
    menu.groupMenu = {{{QStringLiteral("Add"), true},
                       {QStringLiteral("Edit"), true},
                       {QStringLiteral("Delete"), true}}};
    menu.customContentMenu = {{{QStringLiteral("Check Subscriptions Without Content"), true},
                               {QStringLiteral("Check ALL Subscriptions (Update)"), true},
                               {QStringLiteral("Check Subscription (Update)"), true}}};
    return menu;
}

PopupMenuState setUpPopupMenu(const PopupMenuState &current, const PopupOrigin &origin,
                              bool anySubscription)
{
    using Place = PopupOrigin::Place;
    using M = PopupMenuState;
    PopupMenuState menu = current;
    auto &entries = menu.entries;
    auto &sub = menu.subscriptionMenu;
    auto &group = menu.groupMenu;
    auto &custom = menu.customContentMenu;

    sub[M::SubscriptionAdd].enabled = true;
    group[M::GroupAdd].enabled = true;
    custom[M::CheckWithoutContent].enabled = true;
    custom[M::CheckAll].enabled = true;
    entries[M::UpdateAll].enabled = anySubscription;

    const bool isGroup = origin.place == Place::GroupNode;
    const bool isSubscription = origin.place == Place::SubscriptionNode;
    const bool isItem = origin.place == Place::ItemNode;
    const bool isTreeNode = isGroup || isSubscription || isItem;

    // Mark entries: a subscription names itself; nodes say "as", the blank places "As".
    if (isSubscription) {
        entries[M::MarkRead] = {
            QStringLiteral("Mark all items in ") + origin.title + QStringLiteral(" as Read"), true};
        entries[M::MarkUnread] = {QStringLiteral("Mark all items in ") + origin.title +
                                      QStringLiteral(" as Unread"),
                                  true};
    } else if (isTreeNode) {
        entries[M::MarkRead] = {QStringLiteral("Mark as Read"), isItem && origin.unread};
        entries[M::MarkUnread] = {QStringLiteral("Mark as Unread"), isItem && origin.read};
    } else {
        entries[M::MarkRead] = {QStringLiteral("Mark As Read"), false};
        entries[M::MarkUnread] = {QStringLiteral("Mark As Unread"), false};
    }

    const bool inTree = origin.place != Place::LogList;
    entries[M::Subscription].enabled = inTree;
    entries[M::Group].enabled = inTree;
    if (!inTree)
        return menu; // over the log list the sub-menus keep their state

    sub[M::SubscriptionEdit].enabled = isSubscription;
    sub[M::SubscriptionDelete].enabled = isSubscription;
    sub[M::SubscriptionUpdate].enabled = isSubscription;
    group[M::GroupEdit].enabled = isGroup;
    group[M::GroupDelete].enabled = isGroup;
    custom[M::CheckSelected] = {isSubscription ? QStringLiteral("Check ") + origin.title +
                                                     QStringLiteral(" (Update)")
                                               : QStringLiteral("Check Subscription (Update)"),
                                isSubscription};
    return menu;
}

} // namespace brindle
