#pragma once

#include <QList>
#include <QString>

namespace brindle {

class ImageRegistry;
class SubscriptionStore;

// An entry of a dialog's group list.
struct GroupChoice
{
    QString groupId;
    QString name;
    QString imageKey; // the group's own image when the image list holds one, else "group"
};

// Every group with a name, in list order. images may be null: every entry gets "group" then.
QList<GroupChoice> listGroupChoices(const SubscriptionStore &subscriptions,
                                    const ImageRegistry *images);

} // namespace brindle
