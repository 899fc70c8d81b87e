#include "core/id_list.h"

namespace brindle {

QStringList idListEntries(const QString &list)
{
    QStringList pieces = list.trimmed().split(u',');
    pieces.removeLast(); // the piece after the last comma (split always gives at least one)
    return pieces;
}

bool idListContains(const QString &list, const QString &id)
{
    return idListEntries(list).contains(id);
}

QString idListAppend(const QString &list, const QString &id)
{
    return list.trimmed() + id + u',';
}

QString idListRemove(const QString &list, const QString &id)
{
    QStringList pieces = list.trimmed().split(u',');
    const QString tail = pieces.takeLast();
    QString kept;
    for (const QString &entry : pieces) {
        if (entry != id)
            kept += entry + u',';
    }
    return kept + tail;
}

} // namespace brindle
