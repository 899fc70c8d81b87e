#pragma once

#include "core/activity_log.h"

#include <QAbstractListModel>
#include <QVector>

namespace brindle {

class ImageList;

// The activity log as a list model: one row a line, oldest first, with the line's icon.
class ActivityLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // images may be null: no icons are shown then.
    ActivityLogModel(const ActivityLog &log, const ImageList *images, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void lineRemoved();
    void lineAdded();
    void reset();

    const ActivityLog &m_log;
    const ImageList *m_images;
    // The log reports a change once it has happened, but a view must be told before a row goes;
    // the rows shown are therefore our own copy (201 lines at most, their texts shared).
    QVector<LogLine> m_lines;
};

} // namespace brindle
