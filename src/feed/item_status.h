#pragma once

#include <QString>

// An item's state is marker text in its tag; every test asks whether a marker is present.
namespace brindle::status {

inline const QString &veryNew()
{
    static const QString marker = QStringLiteral("<VERY_NEW>");
    return marker;
}
inline const QString &isNew()
{
    static const QString marker = QStringLiteral("<NEW>");
    return marker;
}
inline const QString &unread()
{
    static const QString marker = QStringLiteral("<UNREAD>");
    return marker;
}
inline const QString &read()
{
    static const QString marker = QStringLiteral("<READ>");
    return marker;
}

// The status of an item that arrived with the download being merged.
inline QString arrived()
{
    return veryNew() + isNew() + unread();
}

inline QString without(QString tag, const QString &marker)
{
    return tag.remove(marker);
}

// "item_new" and bold for new items, "item_unread" and bold for unread ones, else "item_read".
QString imageKey(const QString &tag);
bool isBold(const QString &tag);
// A tag that holds "<UNREAD>" or "<READ>" is an item's.
bool isItemTag(const QString &tag);

// Mark as read: "<UNREAD>" becomes "<READ>" and "<NEW>" goes; mark as unread the other way.
QString markedRead(const QString &tag);
QString markedUnread(const QString &tag);

} // namespace brindle::status
