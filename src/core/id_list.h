#pragma once

#include <QString>
#include <QStringList>

// The identifier lists of subscriptions and groups: entries each followed by a comma, no blanks
// ("8F991B5A,9215987X,"). The whole value is trimmed and split at the commas; the empty piece
// after the final comma does not count, but a list missing its final comma ("G1", "A1,B2") still
// counts its last entry. Membership and removal work on whole entries, never on a tail of one;
// an append or a removal writes the list back with every entry followed by its comma.
namespace brindle {

QStringList idListEntries(const QString &list);
bool idListContains(const QString &list, const QString &id);
QString idListAppend(const QString &list, const QString &id);
// Drops every entry equal to id with its comma; the rest keeps its order.
QString idListRemove(const QString &list, const QString &id);

} // namespace brindle
