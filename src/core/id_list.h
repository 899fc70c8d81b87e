#pragma once

#include <QString>
#include <QStringList>

// The identifier lists of subscriptions and groups: entries each followed by a comma, no blanks
// ("8F991B5A,9215987X,"). The whole value is trimmed and split at the commas; the piece after
// the last comma does not count, so an entry counts only when a comma follows it. Membership
// and removal work on whole entries, never on a tail of one.
namespace brindle {

QStringList idListEntries(const QString &list);
bool idListContains(const QString &list, const QString &id);
QString idListAppend(const QString &list, const QString &id);
// Drops every entry equal to id with its comma; the rest keeps its order.
QString idListRemove(const QString &list, const QString &id);

} // namespace brindle
