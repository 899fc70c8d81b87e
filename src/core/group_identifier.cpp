/*
 * Gives StringCRC32 of the moment's ddMMyyhhmmss text, moving one second later each time the
 * result is already taken.
 */
#include "core/group_identifier.h"

#include "core/crc32.h"

namespace brindle {

QString newGroupId(const QDateTime &moment, const QStringList &takenIds)
{
    for (qint64 second = 0;; ++second) {
        // The text has whole seconds only, so moments within the same second give the same text.
        const QString id =
            StringCRC32(moment.addSecs(second).toString(QStringLiteral("ddMMyyhhmmss")));
        if (!takenIds.contains(id))
            return id;
    }
}

} // namespace brindle
