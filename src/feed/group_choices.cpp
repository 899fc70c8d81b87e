#include "feed/group_choices.h"

#include "core/desktop_hooks.h"
#include "core/subscription_store.h"

namespace brindle {

QList<GroupChoice> listGroupChoices(const SubscriptionStore &subscriptions,
                                    const ImageRegistry *images)
{
    QList<GroupChoice> choices;
    for (const QString &groupId : subscriptions.groupIds()) {
        const QString name = subscriptions.groupValue(groupId, QStringLiteral("Name")).toText();
        if (name.isEmpty())
            continue;
        // A group's picture is in the list exactly when its icon file was a valid icon.
        const bool ownImage = images && images->hasImage(groupId);
        choices.append({groupId, name, ownImage ? groupId : QStringLiteral("group")});
    }
    return choices;
}

} // namespace brindle
