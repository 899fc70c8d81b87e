#pragma once

#include <QDateTime>
#include <QString>

namespace brindle {

class NewsTreeController;
class SubscriptionStore;

enum class GroupDialogMode
{
    Add,
    Edit
};

// "Group Icons" in the system folder.
QString groupIconFolder(const QString &systemFolder);
// The icon named after the group, the name without blanks around it plus ".ico", in the group
// icons folder: its path when it is a valid icon file, else "".
QString groupIconForName(const QString &systemFolder, const QString &name);

// The text whose change enables Apply: the sort box, the name and the icon path.
QString ChkCFG(bool sorted, const QString &name, const QString &iconPath);
// Apply is offered once something changed, and never for a group without a name.
bool groupApplyEnabled(const QString &snapshot, const QString &current, const QString &name);

// What the group dialog edits.
struct GroupEdits
{
    QString name;
    QString iconPath;
    bool sorted = false;
};

GroupEdits readGroupEdits(const SubscriptionStore &subscriptions, const QString &groupId);

// Apply of the group dialog. Edit mode changes the group groupId and its node; add mode makes a
// new group with the identifier newGroupId gives at `now`, lists it and adds its node. Either way
// the node's sorting follows the stored "Sort". Returns the group's identifier.
QString applyGroupEdits(NewsTreeController &news, GroupDialogMode mode, const QString &groupId,
                        const GroupEdits &edits, const QDateTime &now);

} // namespace brindle
