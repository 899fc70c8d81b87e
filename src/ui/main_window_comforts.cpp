// The main window's reading comforts: adding and marking read from the menu bar, the filter above
// the tree, subscriptions dragged onto another group, the marks of failing feeds and the page
// zoom kept in the options.
#include "core/app_context.h"
#include "core/settings_store.h"
#include "download/update_scheduler.h"
#include "feed/delete_commands.h"
#include "feed/news_tree_controller.h"
#include "pages/local_pages.h"
#include "ui/main_window.h"
#include "ui/news_tree_model.h"
#include "ui/page_view_widget.h"
#include "ui/tree_filter_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeView>

#include <memory>

namespace brindle {
using namespace Qt::StringLiterals;

namespace {

const QString kZoomValue = u"Page Zoom Percent"_s;
const QString kErrorCount = u"Error Count"_s;

} // namespace

void MainWindow::addReadingComforts()
{
    QAction *add = m_mainMenu->addAction(u"Add Subscription..."_s);
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(add, &QAction::triggered, this, [this] { addSubscription(); });
    QAction *markAll = m_mainMenu->addAction(u"Mark All Read"_s);
    markAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    connect(markAll, &QAction::triggered, this, &MainWindow::markAllRead);

    m_filterBar = new TreeFilterBar(m_central);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, &MainWindow::openFilter);
    connect(m_filterBar, &QLineEdit::textChanged, this, &MainWindow::filterTextChanged);
    connect(m_filterBar, &TreeFilterBar::accepted, this, &MainWindow::acceptFilter);
    connect(m_filterBar, &TreeFilterBar::cancelled, this, &MainWindow::closeFilter);

    m_treeView->setDragDropMode(QAbstractItemView::DragDrop);
    m_treeView->setDefaultDropAction(Qt::MoveAction);
    m_treeView->setDropIndicatorShown(true);
    // After the drag has ended: the move rebuilds the node the view is still dragging.
    connect(m_treeModel, &NewsTreeModel::subscriptionDropped, this,
            &MainWindow::moveSubscriptionToGroup, Qt::QueuedConnection);

    // A new log line comes into sight when the log was showing its end; one being read further
    // up stays where it is.
    auto logAtEnd = std::make_shared<bool>(true);
    connect(m_logView->model(), &QAbstractItemModel::rowsAboutToBeInserted, this, [this, logAtEnd] {
        const QScrollBar *bar = m_logView->verticalScrollBar();
        *logAtEnd = bar->value() == bar->maximum();
    });
    connect(m_logView->model(), &QAbstractItemModel::rowsInserted, this, [this, logAtEnd] {
        if (*logAtEnd)
            m_logView->scrollToBottom();
    });

    connect(m_scheduler, &UpdateScheduler::errorCountChanged, this, &MainWindow::showFailure);
    m_localPages->setNothingSubscribed(
        [this] { return m_controller->subscriptions().siteIds().isEmpty(); });

    const StoreValue zoom = m_store.GetValue(m_context.hive, m_context.rootKey, kZoomValue);
    m_pageView->setZoomPercent(zoom.isMissing() ? 100 : zoom.toNumber());
    connect(m_pageView, &PageViewWidget::zoomChanged, this, [this](int percent) {
        m_store.SetValue(m_context.hive, m_context.rootKey, kZoomValue, percent, TypeNumber);
    });
}

void MainWindow::markSelectionRead()
{
    NewsNode *node = selectedNode();
    if (!node)
        return;
    if (node->kind() == NewsNode::Kind::Group) {
        QStringList siteIds;
        for (int row = 0; row < node->childCount(); ++row)
            siteIds << node->child(row)->key();
        m_controller->markSubscriptionsRead(siteIds);
        return;
    }
    NewsNode *subscription = node->kind() == NewsNode::Kind::Item ? node->parent() : node;
    m_tree.setSelected(subscription);
    markReadStatus(true);
}

void MainWindow::markAllRead()
{
    const QStringList siteIds = m_controller->subscriptions().siteIds();
    if (siteIds.isEmpty() ||
        !m_asker->ask(u"Mark All Read"_s,
                      u"Are you sure you would like to mark every item of every subscription "
                      u"as read?"_s))
        return;
    m_controller->markSubscriptionsRead(siteIds);
}

void MainWindow::openFilter()
{
    if (m_filterBar->isHidden()) {
        const NewsNode *node = selectedNode();
        const bool item = node && node->kind() == NewsNode::Kind::Item;
        m_selectedBeforeFilter = {node ? (item ? node->parent()->key() : node->key()) : QString(),
                                  item ? node->number() : 0};
        m_filterBar->show();
        layoutPanes();
    }
    m_filterBar->setFocus();
    m_filterBar->selectAll();
}

void MainWindow::filterTextChanged(const QString &text)
{
    m_treeModel->setFilterText(text);
}

void MainWindow::acceptFilter()
{
    NewsNode *first = m_treeModel->firstMatch();
    if (!first)
        return;
    m_tree.setSelected(first);
    m_treeView->setFocus();
    nodeClicked(first, Qt::LeftButton);
}

void MainWindow::closeFilter()
{
    m_filterBar->hide();
    m_filterBar->clear(); // the whole tree again
    const NodeAddress &before = m_selectedBeforeFilter;
    NewsNode *node = before.number > 0 ? m_tree.item(before.key, before.number)
                                       : m_tree.subscription(before.key);
    if (!node && before.number == 0)
        node = m_tree.group(before.key);
    layoutPanes();
    m_treeView->setFocus();
    if (!node || node == selectedNode())
        return;
    // The page shown is the selected node's, as after any other move in the tree.
    m_tree.setSelected(node);
    nodeClicked(node, Qt::LeftButton);
}

void MainWindow::moveSubscriptionToGroup(const QString &siteId, const QString &groupId)
{
    SubscriptionStore &subscriptions = m_controller->subscriptions();
    if (!subscriptions.siteIds().contains(siteId) || !subscriptions.groupIds().contains(groupId))
        return;
    // As the properties dialog saves a new group.
    m_controller->MOVE_Site_To_Group(siteId, groupId);
    m_controller->UPDATE_Site_Title(siteId, false, true);
    m_tree.setSelected(m_tree.subscription(siteId));
}

void MainWindow::showFailure(const QString &siteId)
{
    const SubscriptionStore &subscriptions = m_controller->subscriptions();
    const qint32 failures = subscriptions.siteValue(siteId, kErrorCount).toNumber();
    // The reason is read only for a subscription that failed: at start every one is shown.
    m_treeModel->setSubscriptionFailure(
        siteId, failures, failures > 0 ? subscriptions.lastDownloadError(siteId) : QString());
}

void MainWindow::showAllFailures()
{
    for (const QString &siteId : m_controller->subscriptions().siteIds())
        showFailure(siteId);
}

} // namespace brindle
