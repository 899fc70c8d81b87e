// The main window's commands that open the subscription properties and group dialogs.
#include "ui/edit_site_dialog.h"
#include "ui/group_dialog.h"
#include "ui/main_window.h"

#include <QTreeView>

namespace brindle {

namespace {

// The main window takes no input while one of its dialogs is open; the dialog goes when closed.
void showOverMainWindow(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

} // namespace

void MainWindow::editSubscription()
{
    const NewsNode *node = selectedNode();
    if (m_editSiteDialog || !node || node->kind() != NewsNode::Kind::Subscription)
        return;
    // Its question goes over the dialog itself, which stays on top of this window.
    m_editSiteDialog = new EditSiteDialog(m_store, m_context, *m_controller, m_images, node->key(),
                                          m_asker == m_boxAsker.get() ? nullptr : m_asker, this);
    // A new icon under a key the tree already shows is only seen once the tree repaints.
    connect(m_editSiteDialog, &QDialog::accepted, m_treeView->viewport(),
            qOverload<>(&QWidget::update));
    showOverMainWindow(m_editSiteDialog);
}

void MainWindow::addGroup()
{
    if (m_groupDialog)
        return;
    m_groupDialog = new GroupDialog(m_store, m_context, *m_controller, m_images,
                                    GroupDialogMode::Add, QStringLiteral("Add Group Name"), this);
    showOverMainWindow(m_groupDialog);
}

void MainWindow::editGroup()
{
    const NewsNode *node = selectedNode();
    if (m_groupDialog || !node || node->kind() != NewsNode::Kind::Group)
        return;
    m_groupDialog = new GroupDialog(m_store, m_context, *m_controller, m_images,
                                    GroupDialogMode::Edit, QStringLiteral("Edit Group Name"), this);
    connect(m_groupDialog, &QDialog::accepted, m_treeView->viewport(),
            qOverload<>(&QWidget::update));
    showOverMainWindow(m_groupDialog);
}

} // namespace brindle
