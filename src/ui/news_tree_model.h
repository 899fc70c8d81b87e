#pragma once

#include "feed/news_tree.h"
#include "feed/tree_filter.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QStringList>

#include <QObject>
#include <utility>

class QPoint;
class QTreeView;

namespace brindle {

class ImageList;

// The news tree as a Qt item model, one column. Each index points straight at its node, so the
// model holds no copy of the tree and follows every change the tree reports.
class NewsTreeModel : public QAbstractItemModel, public NewsTreeListener
{
    Q_OBJECT
public:
    enum Role
    {
        NodeRole = Qt::UserRole + 1 // the NewsNode pointer
    };

    // Becomes the tree's listener until destroyed. images may be null: no icons are shown then.
    NewsTreeModel(NewsTree &tree, const ImageList *images, QObject *parent = nullptr);
    ~NewsTreeModel() override;

    NewsTree &tree() const { return m_tree; }
    // Null or hidden by the filter: an invalid index.
    QModelIndex indexOf(const NewsNode *node) const;

    // While a filter text is set, the model shows only the items whose title holds it, with
    // their subscriptions and groups (see TreeFilter); every change of the tree meanwhile
    // resets the model and filters again. An empty text shows the whole tree again.
    void setFilterText(const QString &text);
    bool isFiltering() const { return m_filter.isActive(); }
    NewsNode *firstMatch() const { return m_filter.firstItem(); }

    // A subscription whose downloads keep failing: its icon carries a warning mark and its
    // tooltip says why (the reason may be empty). Not failing any more: the mark goes.
    void setSubscriptionFailure(const QString &siteId, qint32 failures, const QString &reason);
    static NewsNode *nodeAt(const QModelIndex &index);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A subscription is dragged onto a group, or onto a subscription of the group, to move it
    // there; every other drop is refused. The move itself is the window's (subscriptionDropped).
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    void nodesAboutToBeInserted(NewsNode *parent, int first, int last) override;
    void nodesInserted() override;
    void nodesAboutToBeRemoved(NewsNode *parent, int first, int last) override;
    void nodesRemoved() override;
    void nodeAboutToBeMoved(NewsNode *parent, int from, int to) override;
    void nodeMoved() override;
    void nodeChanged(NewsNode *node) override;
    void childrenAboutToBeSorted(NewsNode *parent) override;
    void childrenSorted(NewsNode *parent) override;
    void treeAboutToBeReset() override;
    void treeReset() override;
    void selectionChanged(NewsNode *node) override;

signals:
    // The tree's selected node changed (null: nothing selected).
    void selectedNodeChanged(brindle::NewsNode *node);
    // A subscription was dropped where it is to join another group.
    void subscriptionDropped(const QString &siteId, const QString &groupId);

private:
    struct Failure
    {
        qint32 count = 0;
        QString reason;
    };

    // A change of the tree while filtering: the rows are worked out again, as a reset.
    void beginFilteredChange();
    void endFilteredChange();
    QIcon nodeIcon(const NewsNode *node) const;
    QString toolTip(const NewsNode *node) const;
    // The subscription a drop carries and the group it is to join; empty when it cannot.
    std::pair<QString, QString> dropMove(const QMimeData *data, const QModelIndex &parent) const;

    NewsTree &m_tree;
    const ImageList *m_images;
    bool m_moving = false;
    QModelIndexList m_sortedIndexes;
    TreeFilter m_filter;
    QString m_filterText;
    bool m_filteredReset = false;
    QHash<QString, Failure> m_failures;    // by SiteId
    mutable QHash<qint64, QIcon> m_marked; // icons with the warning mark, by QIcon::cacheKey
};

// Keeps a tree view in step with the tree's expanded flags and selected node, both ways: the
// flags and the selection are the tree's, the view shows them and reports the user's changes.
// The view shows whole titles and scrolls sideways when they are wider than it.
class NewsTreeViewBinder : public QObject
{
    Q_OBJECT
public:
    // Sets the model on the view when it is not set yet.
    NewsTreeViewBinder(NewsTreeModel &model, QTreeView &view, QObject *parent = nullptr);

private:
    void applyExpanded(const QModelIndex &index);
    void applyExpandedBelow(const QModelIndex &parent, int first, int last);
    void applyAll();
    void applySelection(NewsNode *node);
    void viewExpandedChanged(const QModelIndex &index, bool expanded);
    void viewCurrentChanged(const QModelIndex &current);

    NewsTreeModel &m_model;
    QTreeView &m_view;
    bool m_applyingExpanded = false;
    bool m_applyingSelection = false;
};

// Whether a point of the view's viewport lies on the expand arrow of the node at index: a click
// there only opens or closes the node.
bool isOnExpandArrow(const QTreeView &view, const QModelIndex &index, const QPoint &point);

} // namespace brindle

Q_DECLARE_METATYPE(brindle::NewsNode *)
