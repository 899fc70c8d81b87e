#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace brindle {

// A new group's identifier: the identifier text of its creation time written as ddMMyyhhmmss.
// When that identifier is taken already (two groups made within one second), the time of the
// next second is used instead, until the identifier is free: two groups never share a key.
QString newGroupId(const QDateTime &moment, const QStringList &takenIds);

} // namespace brindle
