/*
 * Helpers behind the group dialog: they build the group icon path, the text whose change enables
 * Apply, read a group's stored Name, Icon and Sort, and apply the edits. applyGroupEdits writes
 * the store before touching the tree node, and takes the node's sorting back from the store.
 */
#include "feed/group_properties.h"

#include "core/desktop_hooks.h"
#include "feed/icon_check.h"
#include "feed/news_tree_controller.h"

namespace brindle {

namespace {

const QString kName = QStringLiteral("Name");
const QString kIcon = QStringLiteral("Icon");
const QString kSort = QStringLiteral("Sort");

} // namespace

QString groupIconFolder(const QString &systemFolder)
{
    // systemFolder is joined without a separator, so it must end in one: "data/" gives "data/Group
    // Icons".
    return systemFolder + QStringLiteral("Group Icons");
}

QString groupIconForName(const QString &systemFolder, const QString &name)
{
    // A name " News " looks for "<folder>/News.ico".
    const QString path =
        groupIconFolder(systemFolder) + u'/' + name.trimmed() + QStringLiteral(".ico");
    return Is_Valid_Icon(path) ? path : QString();
}

QString ChkCFG(bool sorted, const QString &name, const QString &iconPath)
{
    // Sorted, name "News" and no icon give "1News"; only equality with the snapshot matters.
    return (sorted ? QStringLiteral("1") : QStringLiteral("0")) + name + iconPath;
}

bool groupApplyEnabled(const QString &snapshot, const QString &current, const QString &name)
{
    return current != snapshot && !name.isEmpty();
}

GroupEdits readGroupEdits(const SubscriptionStore &subscriptions, const QString &groupId)
{
    GroupEdits edits;
    edits.name = subscriptions.groupValue(groupId, kName).toText();
    edits.iconPath = subscriptions.groupValue(groupId, kIcon).toText();
    // Sort is stored as a number: any non-zero value reads as sorted.
    edits.sorted = subscriptions.groupValue(groupId, kSort).toNumber() != 0;
    return edits;
}

QString applyGroupEdits(NewsTreeController &news, GroupDialogMode mode, const QString &groupId,
                        const GroupEdits &edits, const QDateTime &now)
{
    SubscriptionStore &subscriptions = news.subscriptions();
    NewsTree &tree = news.tree();
    QString id = groupId;
    if (mode == GroupDialogMode::Edit) {
        // The node shows the group's own image only for a valid icon that, with a registry
        // present, the registry still holds after the replace; otherwise it falls back to "group".
        QString image = QStringLiteral("group");
        if (Is_Valid_Icon(edits.iconPath)) {
            image = id;
            if (ImageRegistry *images = news.hooks().images) {
                images->replaceImage(id, edits.iconPath);
                if (!images->hasImage(id))
                    image = QStringLiteral("group");
            }
        }
        subscriptions.setGroupValues(id, edits.name, edits.iconPath, edits.sorted);
        if (NewsNode *node = tree.group(id)) {
            tree.setText(node, edits.name);
            tree.setImageKey(node, image);
        }
    } else {
        id = subscriptions.createGroup(edits.name, edits.iconPath, edits.sorted, now);
        news.ADD_Group_Node(id);
    }
    // Sorting is read back from the store in both modes, not taken from edits.
    if (NewsNode *node = tree.group(id))
        tree.setSortChildren(node, subscriptions.groupValue(id, kSort).toNumber() != 0);
    return id;
}

} // namespace brindle
