/*
 * Carries out the news tree's two delete commands. Each reads the tree's selected node and checks
 * its kind, then asks through a QuestionAsker. Only on Yes does it change the subscription store
 * and the tree through the controller. Both return a DeleteResult whose subscriptionsRemain comes
 * from the store's site count after whatever happened, so it is filled on every path. Group
 * deletion turns down the context's default group before any question is asked.
 */
#include "feed/delete_commands.h"

#include "feed/news_tree_controller.h"

namespace brindle {
namespace {

// The site value that names a subscription's group; its text is compared with group node keys.
const QString kGroup = QStringLiteral("Group");

} // namespace

QString deleteSubscriptionQuestion(const QString &title)
{
    return QStringLiteral("Are you sure you would like to delete your subscription to \"") + title +
           QStringLiteral("\"?\r\n\r\nYou cannot undo this option once it has been deleted!\r\n"
                          "You will need to re-add the feed as a new subscription.");
}

QString deleteGroupQuestion(const QString &groupText)
{
    return QStringLiteral("Are you sure you would like to delete the \"") + groupText +
           QStringLiteral("\" group?\r\n\r\nAll subscriptions in this group will be moved to the "
                          "default group!");
}

QString defaultGroupRefusal()
{
    return QStringLiteral("This is the default group which cannot be deleted.\r\n\r\n"
                          "You can only change the name, the icon & the settings.");
}

DeleteResult DELETE_Subscription(NewsTreeController &controller, QuestionAsker &asker)
{
    SubscriptionStore &subscriptions = controller.subscriptions();
    DeleteResult result;
    NewsNode *node = controller.tree().selected();
    if (!node || node->kind() != NewsNode::Kind::Subscription) {
        result.subscriptionsRemain = subscriptions.Site_Count() > 0;
        return result;
    }
    // The node's tag is the title it shows.
    if (!asker.ask(QStringLiteral("Delete Subscription..."),
                   deleteSubscriptionQuestion(node->tag()))) {
        result.outcome = DeleteOutcome::Declined;
        result.subscriptionsRemain = subscriptions.Site_Count() > 0;
        return result;
    }
    // Both ids are taken before Remove_Subscription: the group is read from the site's own values,
    // and UPDATE_Group_Title afterwards recounts that group without the removed site.
    const QString siteId = node->key();
    const QString groupId = subscriptions.siteValue(siteId, kGroup).toText();
    subscriptions.Remove_Subscription(siteId);
    controller.tree().remove(node);
    controller.UPDATE_Group_Title(groupId);
    result.outcome = DeleteOutcome::Deleted;
    result.subscriptionsRemain = subscriptions.Site_Count() > 0;
    return result;
}

DeleteResult DELETE_Group(NewsTreeController &controller, QuestionAsker &asker)
{
    SubscriptionStore &subscriptions = controller.subscriptions();
    NewsTree &tree = controller.tree();
    const QString title = QStringLiteral("Delete Group...");
    DeleteResult result;
    NewsNode *node = tree.selected();
    if (node && node->kind() == NewsNode::Kind::Group) {
        const QString groupId = node->key();
        // Checked before asking, so the default group gets the refusal message instead of the
        // Yes/No question.
        if (groupId == controller.context().defaultGroupId) {
            asker.tell(title, defaultGroupRefusal());
            result.outcome = DeleteOutcome::Refused;
        } else if (!asker.ask(title, deleteGroupQuestion(node->text()))) {
            result.outcome = DeleteOutcome::Declined;
        } else {
            // The group is unlisted first, but its sites still name it in their Group value, which
            // is how the loop finds them; a node without children skips the loop.
            subscriptions.Remove_Group(groupId);
            if (node->childCount() > 0) {
                for (const QString &siteId : subscriptions.siteIds()) {
                    if (subscriptions.siteValue(siteId, kGroup).toText() == groupId)
                        controller.MOVE_Site_To_Group(siteId, controller.context().defaultGroupId);
                }
            }
            // Moving re-adds the nodes, so look the group node up again.
            tree.remove(tree.group(groupId));
            result.outcome = DeleteOutcome::Deleted;
        }
    }
    result.subscriptionsRemain = subscriptions.Site_Count() > 0;
    return result;
}

} // namespace brindle
