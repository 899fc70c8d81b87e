#include "core/id_list.h"

namespace brindle {
namespace {

// The pieces of the trimmed list and, apart, the piece after the last comma.
QStringList splitList(const QString &list, QString *tail)
{
    QStringList pieces = list.trimmed().split(u',');
    *tail = pieces.takeLast(); // split always gives at least one piece
    return pieces;
}

} // namespace

QStringList idListEntries(const QString &list)
{
    QString tail;
    QStringList entries = splitList(list, &tail);
    // A list written without its final comma ("G1") still names its last entry: dropping it
    // would make the group look unlisted and get it removed.
    if (!tail.isEmpty())
        entries.append(tail);
    return entries;
}

bool idListContains(const QString &list, const QString &id)
{
    // What idListEntries(list).contains(id) says, without making the entries: asked once a
    // step of every merge, over a list of hundreds.
    const QStringView text = QStringView(list).trimmed();
    qsizetype from = 0;
    for (;;) {
        const qsizetype comma = text.indexOf(u',', from);
        if (comma < 0) {
            const QStringView tail = text.sliced(from);
            return !tail.isEmpty() && tail == id;
        }
        if (text.sliced(from, comma - from) == id)
            return true;
        from = comma + 1;
    }
}

QString idListAppend(const QString &list, const QString &id)
{
    QString text = list.trimmed();
    // Appending to a list without its final comma would glue two identifiers into one.
    if (!text.isEmpty() && !text.endsWith(u','))
        text += u',';
    return text + id + u',';
}

QString idListRemove(const QString &list, const QString &id)
{
    QString kept;
    for (const QString &entry : idListEntries(list)) {
        if (entry != id)
            kept += entry + u',';
    }
    return kept;
}

} // namespace brindle
