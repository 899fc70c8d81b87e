/*
 * Presents the NewsTree to Qt's model/view. NewsTreeModel answers Qt's queries straight from the
 * tree's nodes, with each index carrying its NewsNode pointer. It turns the tree's listener calls
 * into Qt's insert, remove, move, layout and reset notifications. While a filter is active, each
 * tree change becomes one model reset that applies the filter again, and rows come from the
 * TreeFilter. NewsTreeViewBinder copies the tree's expanded flags and selection into a QTreeView
 * and writes the user's changes back, using guard flags so its own changes do not echo.
 */
#include "ui/news_tree_model.h"

#include "feed/text_decoding.h"
#include "ui/image_list.h"
#include "ui/title_panel_widget.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QTextDocument>
#include <QTreeView>

#include <utility>

namespace brindle {
namespace {

constexpr qint32 kWhite = 0xFFFFFF;
// The only format the model drags and accepts; its payload is the subscription's key as UTF-8.
const QString kSubscriptionMime = QStringLiteral("application/x-brindle-subscription");

// The icon with the warning picture over its lower right quarter, at the sizes a tree shows.
QIcon withWarningMark(const QIcon &icon, const QIcon &warning)
{
    QIcon marked;
    // One pixmap is painted per size, so the icon holds a separate picture for each of these
    // sizes.
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // Starts transparent, so any part the icon does not cover stays see-through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // A null icon still gets the mark alone on the transparent square.
        if (!icon.isNull())
            icon.paint(&painter, QRect(0, 0, size, size));
        // The mark is five eighths of the side, at the bottom right: at 16 pixels it is 10 wide
        // and starts at (6, 6); at 48 it is 30 wide and starts at (18, 18).
        const int mark = size * 5 / 8;
        warning.paint(&painter, QRect(size - mark, size - mark, mark, mark));
        // Painting is ended before the pixmap is handed to the icon.
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

} // namespace

NewsTreeModel::NewsTreeModel(NewsTree &tree, const ImageList *images, QObject *parent)
    : QAbstractItemModel(parent), m_tree(tree), m_images(images)
{
    // From here on, the tree reports its changes to this model; the destructor clears the listener
    // again.
    m_tree.setListener(this);
}

NewsTreeModel::~NewsTreeModel()
{
    m_tree.setListener(nullptr);
}

QModelIndex NewsTreeModel::indexOf(const NewsNode *node) const
{
    if (!node)
        return {};
    // While filtering, the row is the node's place among its filtered siblings; a negative row
    // gives an invalid index.
    const int row = isFiltering() ? m_filter.row(node) : node->row();
    // The index stores the node pointer itself, which nodeAt reads back; the column is always 0.
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<NewsNode *>(node));
}

void NewsTreeModel::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    // A new filter changes which rows exist at all, so the model is reset around applying it
    // instead of reporting single rows.
    beginResetModel();
    m_filterText = text;
    m_filter.apply(m_tree, text);
    endResetModel();
}

void NewsTreeModel::beginFilteredChange()
{
    // Several tree notifications may arrive before the matching end; only the first one begins a
    // reset while the flag is set.
    if (m_filteredReset)
        return;
    m_filteredReset = true;
    beginResetModel();
}

void NewsTreeModel::endFilteredChange()
{
    if (!m_filteredReset)
        return;
    m_filteredReset = false;
    // The filter is told that the tree changed before it is applied again, so the rows are worked
    // out anew against the changed tree with the same text.
    m_filter.treeChanged();
    m_filter.apply(m_tree, m_filterText);
    endResetModel();
}

void NewsTreeModel::setSubscriptionFailure(const QString &siteId, qint32 failures,
                                           const QString &reason)
{
    // The stored state before this call; with no entry it is a count of 0 and an empty reason.
    const Failure before = m_failures.value(siteId);
    if (failures > 0)
        m_failures.insert(siteId, {failures, reason});
    else
        m_failures.remove(siteId);
    // Nothing is repainted when count and reason are unchanged; for example, a report of 0
    // failures with an empty reason for a subscription that was never marked ends here.
    if (before.count == failures && before.reason == reason)
        return;
    const QModelIndex index = indexOf(m_tree.subscription(siteId));
    // Only the icon and the tooltip depend on failures. An unknown or filtered-out subscription
    // gives an invalid index, and nothing is emitted.
    if (index.isValid())
        emit dataChanged(index, index, {Qt::DecorationRole, Qt::ToolTipRole});
}

QIcon NewsTreeModel::nodeIcon(const NewsNode *node) const
{
    // Without an image list there are no icons and no warning marks.
    const QIcon icon = m_images ? m_images->icon(node->imageKey()) : QIcon();
    if (node->kind() != NewsNode::Kind::Subscription || !m_images ||
        !m_failures.contains(node->key()))
        return icon;
    // By the icon's own key: a subscription given a new icon gets a new marked one.
    auto marked = m_marked.constFind(icon.cacheKey());
    // Marked icons are built on first use and kept in the mutable cache, which lets this const
    // method fill it.
    if (marked == m_marked.cend())
        marked = m_marked.insert(
            icon.cacheKey(), withWarningMark(icon, m_images->icon(QStringLiteral("log_warning"))));
    return marked.value();
}

QString NewsTreeModel::toolTip(const NewsNode *node) const
{
    // Starts from the display text; for a failing subscription with count 3 it adds a line such as
    // "The last 3 downloads failed", then a full stop when the reason is empty, or a colon and the
    // reason.
    QString text = plainDisplayText(node->text());
    // Only subscriptions look up failures; other kinds get cend, so the test below fails for them.
    const auto failure = node->kind() == NewsNode::Kind::Subscription
                             ? m_failures.constFind(node->key())
                             : m_failures.cend();
    if (failure != m_failures.cend()) {
        text += QStringLiteral("\nThe last %1 downloads failed").arg(failure->count);
        text += failure->reason.isEmpty() ? QStringLiteral(".")
                                          : QStringLiteral(": ") + failure->reason;
    }
    return text;
}

NewsNode *NewsTreeModel::nodeAt(const QModelIndex &index)
{
    // Invalid indexes, such as the root, map to null; index and rowCount pass that null on as the
    // top level.
    return index.isValid() ? static_cast<NewsNode *>(index.internalPointer()) : nullptr;
}

QModelIndex NewsTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks the row and column against rowCount and columnCount, so the lookups below
    // only see rows that exist.
    if (!hasIndex(row, column, parent))
        return {};
    const NewsNode *above = nodeAt(parent);
    return createIndex(row, column,
                       isFiltering() ? m_filter.child(above, row) : m_tree.child(above, row));
}

QModelIndex NewsTreeModel::parent(const QModelIndex &child) const
{
    const NewsNode *node = nodeAt(child);
    // The parent's index also comes from indexOf, so while filtering it uses the filtered row as
    // well.
    return node ? indexOf(node->parent()) : QModelIndex();
}

int NewsTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, but Qt may also ask about other columns.
    if (parent.column() > 0)
        return 0;
    return isFiltering() ? m_filter.childCount(nodeAt(parent)) : m_tree.childCount(nodeAt(parent));
}

int NewsTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant NewsTreeModel::data(const QModelIndex &index, int role) const
{
    const NewsNode *node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return plainDisplayText(node->text());
    case Qt::DecorationRole: {
        const QIcon icon = nodeIcon(node);
        // A null icon gives an empty variant instead of an empty icon.
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole:
        // Bold nodes get a default font set to bold; other nodes return nothing and keep the
        // view's font.
        if (node->isBold()) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    // White is the plain background: rows without a tint follow the view's palette, and a
    // tinted row gets dark text so that it stays readable under a dark palette too.
    case Qt::BackgroundRole:
        if (node->background() == kWhite)
            return {};
        return QBrush(colourFromValue(node->background()));
    case Qt::ForegroundRole:
        if (node->background() == kWhite)
            return {};
        return QBrush(Qt::black);
    // The whole title, also where the tree is too narrow for it; as escaped rich text, since a
    // tooltip takes a title with markup in it for rich text.
    case Qt::ToolTipRole:
        // WhiteSpaceNoWrap keeps the title and the failure line unbroken, and the conversion
        // escapes any markup in the title.
        return Qt::convertFromPlainText(toolTip(node), Qt::WhiteSpaceNoWrap);
    case NodeRole:
        // Handing the node out as a QVariant relies on the Q_DECLARE_METATYPE in the header.
        return QVariant::fromValue(const_cast<NewsNode *>(node));
    default:
        return {};
    }
}

Qt::ItemFlags NewsTreeModel::flags(const QModelIndex &index) const
{
    const NewsNode *node = nodeAt(index);
    if (!node)
        return Qt::NoItemFlags;
    // Every node is selectable. Items never have children, groups and subscriptions accept drops,
    // and only subscriptions can be dragged.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->kind() == NewsNode::Kind::Item)
        flags |= Qt::ItemNeverHasChildren;
    else
        flags |= Qt::ItemIsDropEnabled;
    if (node->kind() == NewsNode::Kind::Subscription)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList NewsTreeModel::mimeTypes() const
{
    return {kSubscriptionMime};
}

QMimeData *NewsTreeModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first subscription among the indexes is carried; with the binder's single selection
    // that is the dragged one. Other kinds give no drag data.
    for (const QModelIndex &index : indexes) {
        const NewsNode *node = nodeAt(index);
        if (node && node->kind() == NewsNode::Kind::Subscription) {
            auto *data = new QMimeData;
            data->setData(kSubscriptionMime, node->key().toUtf8());
            return data;
        }
    }
    return nullptr;
}

std::pair<QString, QString> NewsTreeModel::dropMove(const QMimeData *data,
                                                    const QModelIndex &parent) const
{
    // The target is the node under the drop; a drop on empty space has no node and is refused.
    const NewsNode *target = nodeAt(parent);
    if (!data || !target || !data->hasFormat(kSubscriptionMime))
        return {};
    // A drop on a subscription means its parent; a top-level subscription has no group parent and
    // is refused below.
    if (target->kind() == NewsNode::Kind::Subscription)
        target = target->parent();
    if (!target || target->kind() != NewsNode::Kind::Group)
        return {};
    const QString siteId = QString::fromUtf8(data->data(kSubscriptionMime));
    const NewsNode *dragged = m_tree.subscription(siteId);
    // An unknown key, or a drop into the group the subscription is already in, is no move.
    if (!dragged || dragged->parent() == target)
        return {};
    // For example, dragging subscription s onto a subscription in group g gives {s, g}; every
    // refusal above gives two empty strings.
    return {siteId, target->key()};
}

bool NewsTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                    const QModelIndex &parent) const
{
    // Only moves are allowed, and an empty site key from dropMove means the drop is refused.
    return action == Qt::MoveAction && !dropMove(data, parent).first.isEmpty();
}

bool NewsTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                 const QModelIndex &parent)
{
    // Checked again here, so this method refuses on its own everything that canDropMimeData
    // refuses.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const auto [siteId, groupId] = dropMove(data, parent);
    // Nothing is moved here; whoever handles the signal changes the tree, and the tree's own
    // notifications then update the rows.
    emit subscriptionDropped(siteId, groupId);
    return true;
}

void NewsTreeModel::nodesAboutToBeInserted(NewsNode *parent, int first, int last)
{
    // While filtering, a change can make other rows appear or vanish, so it becomes a reset
    // instead of an insertion.
    if (isFiltering())
        return beginFilteredChange();
    beginInsertRows(indexOf(parent), first, last);
}

void NewsTreeModel::nodesInserted()
{
    // The end is matched to the begin by the flag, not by isFiltering, so a reset that was begun
    // is the one ended.
    if (m_filteredReset)
        return endFilteredChange();
    endInsertRows();
}

void NewsTreeModel::nodesAboutToBeRemoved(NewsNode *parent, int first, int last)
{
    if (isFiltering())
        return beginFilteredChange();
    beginRemoveRows(indexOf(parent), first, last);
}

void NewsTreeModel::nodesRemoved()
{
    if (m_filteredReset)
        return endFilteredChange();
    endRemoveRows();
}

void NewsTreeModel::nodeAboutToBeMoved(NewsNode *parent, int from, int to)
{
    if (isFiltering())
        return beginFilteredChange();
    // The tree names the row the node ends up in; Qt wants the row it goes in front of, counted
    // before the move, which is one further down when the node moves down.
    const QModelIndex parentIndex = indexOf(parent);
    // For example, moving row 1 to row 3 gives destination 4, and moving row 3 to row 1 gives 1.
    const int destination = to > from ? to + 1 : to;
    // beginMoveRows returns false for a move Qt rejects, such as from == to, and then endMoveRows
    // must not follow, so the result is kept for nodeMoved.
    m_moving = beginMoveRows(parentIndex, from, from, parentIndex, destination);
}

void NewsTreeModel::nodeMoved()
{
    if (m_filteredReset)
        return endFilteredChange();
    if (m_moving)
        endMoveRows();
    // Cleared every time, so a flag left from one move cannot end a later one.
    m_moving = false;
}

void NewsTreeModel::nodeChanged(NewsNode *node)
{
    const QModelIndex index = indexOf(node);
    if (!index.isValid())
        return; // hidden by the filter
    // No roles are named, so the view refreshes every role of the row.
    emit dataChanged(index, index);
}

void NewsTreeModel::childrenAboutToBeSorted(NewsNode *parent)
{
    if (isFiltering())
        return beginFilteredChange();
    // A null parent means the top level; the list then stays empty, which Qt takes to mean the
    // whole model may change.
    QList<QPersistentModelIndex> parents;
    if (parent)
        parents.append(indexOf(parent));
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    // Every persistent index is saved now, while it still points at the old rows, to be remapped
    // after the sort.
    m_sortedIndexes = persistentIndexList();
}

void NewsTreeModel::childrenSorted(NewsNode *parent)
{
    if (m_filteredReset)
        return endFilteredChange();
    // Sorting keeps every node; only rows change, and each index knows its node.
    QModelIndexList moved;
    moved.reserve(m_sortedIndexes.size());
    for (const QModelIndex &old : std::as_const(m_sortedIndexes)) {
        NewsNode *node = nodeAt(old);
        // node->row() is read after the sort, so it is the new place; for example, a node sorted
        // from row 0 to row 2 gets a new index at row 2 in the same column.
        moved.append(createIndex(node->row(), old.column(), node));
    }
    changePersistentIndexList(m_sortedIndexes, moved);
    // Cleared so a later sort cannot remap indexes from this one.
    m_sortedIndexes.clear();
    QList<QPersistentModelIndex> parents;
    if (parent)
        parents.append(indexOf(parent));
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

void NewsTreeModel::treeAboutToBeReset()
{
    if (isFiltering())
        return beginFilteredChange();
    beginResetModel();
}

void NewsTreeModel::treeReset()
{
    if (m_filteredReset)
        return endFilteredChange();
    endResetModel();
}

void NewsTreeModel::selectionChanged(NewsNode *node)
{
    // The tree's selection goes out as a signal, which the binder applies to the view.
    emit selectedNodeChanged(node);
}

NewsTreeViewBinder::NewsTreeViewBinder(NewsTreeModel &model, QTreeView &view, QObject *parent)
    : QObject(parent), m_model(model), m_view(view)
{
    if (m_view.model() != &m_model)
        m_view.setModel(&m_model);
    // Single selection matches the tree, which keeps one selected node.
    m_view.setSelectionMode(QAbstractItemView::SingleSelection);
    // The one column is as wide as its widest shown title, not as wide as the view: titles are
    // never cut short, and a scroll bar appears when they are wider than the view.
    m_view.setTextElideMode(Qt::ElideNone);
    m_view.header()->setStretchLastSection(false);
    m_view.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Each changed row may be a group or subscription whose flag changed, so its
                // expanded state is applied again; applyExpanded ignores items.
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    applyExpanded(m_model.index(row, 0, topLeft.parent()));
            });
    // Inserted groups and subscriptions, and everything below an inserted group, take their stored
    // flags.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this,
            &NewsTreeViewBinder::applyExpandedBelow);
    // After a move or a sort, every node's flag is applied again from the top.
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &NewsTreeViewBinder::applyAll);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &NewsTreeViewBinder::applyAll);
    // A reset drops the view's expanded state and selection, so both are taken from the tree
    // again.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyAll();
        applySelection(m_model.tree().selected());
    });
    connect(&m_model, &NewsTreeModel::selectedNodeChanged, this,
            &NewsTreeViewBinder::applySelection);

    connect(&m_view, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { viewExpandedChanged(index, true); });
    connect(&m_view, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { viewExpandedChanged(index, false); });
    connect(m_view.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { viewCurrentChanged(current); });

    // The view starts out with the tree's flags and selection.
    applyAll();
    applySelection(m_model.tree().selected());
}

void NewsTreeViewBinder::applyExpanded(const QModelIndex &index)
{
    const NewsNode *node = NewsTreeModel::nodeAt(index);
    if (!node || node->kind() == NewsNode::Kind::Item)
        return;
    // A filtered tree shows every match: all it shows is open.
    const bool expanded = m_model.isFiltering() || node->isExpanded();
    if (m_view.isExpanded(index) == expanded)
        return;
    // The guard makes viewExpandedChanged ignore the expanded or collapsed signal this call
    // causes, so the tree is not sent its own flag back.
    m_applyingExpanded = true;
    m_view.setExpanded(index, expanded);
    m_applyingExpanded = false;
}

void NewsTreeViewBinder::applyExpandedBelow(const QModelIndex &parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model.index(row, 0, parent);
        const NewsNode *node = NewsTreeModel::nodeAt(index);
        if (!node || node->kind() == NewsNode::Kind::Item)
            continue;
        applyExpanded(index);
        // Items never expand: a subscription's children need no walk.
        const int children = m_model.rowCount(index);
        // Only groups go deeper; for example, inserting a group with 2 subscriptions applies the
        // group, then both subscriptions, and stops there.
        if (node->kind() == NewsNode::Kind::Group && children > 0)
            applyExpandedBelow(index, 0, children - 1);
    }
}

void NewsTreeViewBinder::applyAll()
{
    const int roots = m_model.rowCount();
    if (roots > 0)
        applyExpandedBelow({}, 0, roots - 1);
}

void NewsTreeViewBinder::applySelection(NewsNode *node)
{
    QItemSelectionModel *selection = m_view.selectionModel();
    const QModelIndex index = m_model.indexOf(node);
    // Nothing to do when the view already has this node current and selected, or has nothing
    // current for a null or filtered-out node.
    if (selection->currentIndex() == index && (!index.isValid() || selection->isSelected(index)))
        return;
    // The guard stops viewCurrentChanged from writing the same node back into the tree.
    m_applyingSelection = true;
    if (index.isValid())
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        selection->clear();
    m_applyingSelection = false;
    // Like a tree control, showing the selected node opens its closed parents; the view reports
    // each one, so their flags follow.
    if (index.isValid())
        m_view.scrollTo(index);
}

void NewsTreeViewBinder::viewExpandedChanged(const QModelIndex &index, bool expanded)
{
    // While filtering, the binder opens every shown node, so the user's opening and closing is not
    // stored as the tree's flags.
    if (m_applyingExpanded || m_model.isFiltering())
        return;
    if (NewsNode *node = NewsTreeModel::nodeAt(index))
        m_model.tree().setExpanded(node, expanded);
}

bool isOnExpandArrow(const QTreeView &view, const QModelIndex &index, const QPoint &point)
{
    // A node without children has no arrow.
    if (!index.isValid() || !view.model()->hasChildren(index))
        return false;
    // The arrow fills the indentation step just before the node's own rectangle.
    const QRect item = view.visualRect(index);
    const int step = view.indentation();
    // For example, with indentation 20 and a node rectangle starting at x = 60, the arrow spans x
    // 40 to 59 left to right; right to left it spans the 20 pixels after the rectangle's right
    // edge.
    if (view.isRightToLeft())
        return point.x() > item.right() && point.x() <= item.right() + step;
    return point.x() < item.left() && point.x() >= item.left() - step;
}

void NewsTreeViewBinder::viewCurrentChanged(const QModelIndex &current)
{
    // The user's moves become the tree's selection; changes made by applySelection are skipped.
    if (!m_applyingSelection)
        m_model.tree().setSelected(NewsTreeModel::nodeAt(current));
}

} // namespace brindle
