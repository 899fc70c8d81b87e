/*
 * Mirrors an ActivityLog into a list model by keeping its own copy of the lines and updating it
 * from the log's three notifications. A removed first line drops row 0, an added line appends the
 * log's last line, and a clear reloads the whole copy. Each row shows the line's text and, when an
 * image list was given, the icon for the line's key.
 */
#include "ui/activity_log_model.h"

#include "ui/image_list.h"

namespace brindle {

ActivityLogModel::ActivityLogModel(const ActivityLog &log, const ImageList *images, QObject *parent)
    : QAbstractListModel(parent), m_log(log), m_images(images), m_lines(log.lines())
{
    connect(&log, &ActivityLog::firstLineRemoved, this, &ActivityLogModel::lineRemoved);
    connect(&log, &ActivityLog::lineAdded, this, &ActivityLogModel::lineAdded);
    connect(&log, &ActivityLog::cleared, this, &ActivityLogModel::reset);
}

int ActivityLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ActivityLogModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LogLine &line = m_lines[index.row()];
    if (role == Qt::DisplayRole)
        return line.text;
    if (role == Qt::DecorationRole && m_images) {
        const QIcon icon = m_images->icon(line.iconKey);
        // A key with no image gives a null icon, which is returned as an empty value so the view
        // draws no decoration.
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return {};
}

void ActivityLogModel::lineRemoved()
{
    beginRemoveRows({}, 0, 0);
    m_lines.removeFirst();
    endRemoveRows();
}

void ActivityLogModel::lineAdded()
{
    // The copy's current size is the new row's index.
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    // The log has already appended the line, so its last line is the one just added.
    m_lines.append(m_log.lines().constLast());
    endInsertRows();
}

void ActivityLogModel::reset()
{
    beginResetModel();
    m_lines = m_log.lines();
    endResetModel();
}

} // namespace brindle
