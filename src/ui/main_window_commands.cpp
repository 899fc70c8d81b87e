// The main window's commands from outside its menus: a feed handed in, the reading keys of the
// tree, and the options dialog.
#include "feed/news_tree.h"
#include "feed/next_unread.h"
#include "ui/add_site_dialog.h"
#include "ui/main_window.h"
#include "ui/news_tree_model.h"
#include "ui/options_dialog.h"
#include "ui/page_view_widget.h"
#include "ui/tray_icon.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeView>

namespace brindle {

void MainWindow::subscribeTo(const QString &address)
{
    bringWindowBack(*this, m_tray);
    addSubscription();
    if (!m_addSiteDialog)
        return;
    m_addSiteDialog->tabs()->setCurrentIndex(0);
    m_addSiteDialog->addressBox()->setText(address);
    m_addSiteDialog->checkAddress();
    m_addSiteDialog->raise();
    m_addSiteDialog->activateWindow();
}

void MainWindow::bringToFront()
{
    bringWindowBack(*this, m_tray);
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

ReadingCommands MainWindow::readingCommands()
{
    // The subscription of the selected node: itself, or the one an item belongs to.
    const auto selectedSubscription = [this]() -> NewsNode * {
        NewsNode *node = selectedNode();
        if (node && node->kind() == NewsNode::Kind::Item)
            node = node->parent();
        return node && node->kind() == NewsNode::Kind::Subscription ? node : nullptr;
    };
    ReadingCommands commands;
    commands.deleteSelected = [this] {
        if (NewsNode *node = selectedNode()) {
            if (node->kind() == NewsNode::Kind::Subscription)
                deleteSubscription();
            else if (node->kind() == NewsNode::Kind::Group)
                deleteGroup();
        }
    };
    commands.updateSelected = [this, selectedSubscription] {
        if (NewsNode *subscription = selectedSubscription())
            updateSubscription(subscription->key());
    };
    commands.updateAll = [this] { updateAll(); };
    commands.selectNextUnread = [this] {
        // The page follows when the key comes up, as for every key move in the tree.
        if (NewsNode *item = nextUnreadItem(m_tree, selectedNode())) {
            m_tree.setSelected(item);
            m_treeView->scrollTo(m_treeModel->indexOf(item));
        }
    };
    commands.markSubscriptionRead = [this] { markSelectionRead(); };
    commands.addSubscription = [this] { addSubscription(); };
    commands.goBack = [this] {
        m_historyKeyUp = true;
        m_pageView->goBack();
    };
    commands.goForward = [this] {
        m_historyKeyUp = true;
        m_pageView->goForward();
    };
    return commands;
}

void MainWindow::openOptions()
{
    if (m_optionsDialog) {
        m_optionsDialog->raise();
        m_optionsDialog->activateWindow();
        return;
    }
    // The dialogs over the main window go first: they hold values that the options may change.
    const QList<QDialog *> dialogs = findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : dialogs) {
        if (dialog->isVisible())
            dialog->close();
    }
    m_optionsDialog = new OptionsDialog(m_store, m_context, *m_optionsSaver,
                                        m_asker == m_boxAsker.get() ? nullptr : m_asker, this);
    m_optionsDialog->setAttribute(Qt::WA_DeleteOnClose);
    // The main window takes no input while the dialog is open.
    m_optionsDialog->setWindowModality(Qt::ApplicationModal);
    connect(m_optionsDialog, &QDialog::finished, this, &MainWindow::refreshUpdateAll);
    m_optionsDialog->show();
}

OptionsDialog *MainWindow::optionsDialog() const
{
    return m_optionsDialog;
}

} // namespace brindle
