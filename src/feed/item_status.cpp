/*
 * Reads and rewrites an item's marker text: new outranks unread for the image, and marking leaves
 * "<VERY_NEW>" in place.
 */
#include "feed/item_status.h"

namespace brindle::status {

QString imageKey(const QString &tag)
{
    if (tag.contains(isNew()))
        return QStringLiteral("item_new");
    if (tag.contains(unread()))
        return QStringLiteral("item_unread");
    return QStringLiteral("item_read");
}

bool isBold(const QString &tag)
{
    return tag.contains(isNew()) || tag.contains(unread());
}

bool isItemTag(const QString &tag)
{
    return tag.contains(unread()) || tag.contains(read());
}

QString markedRead(const QString &tag)
{
    QString marked = tag;
    // An arrived "<VERY_NEW><NEW><UNREAD>" becomes "<VERY_NEW><READ>".
    marked.replace(unread(), read());
    return marked.remove(isNew());
}

QString markedUnread(const QString &tag)
{
    QString marked = tag;
    marked.replace(read(), unread());
    return marked.remove(isNew());
}

} // namespace brindle::status
