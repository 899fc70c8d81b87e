#include "ui/reading_keys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace brindle {

void installReadingKeys(QWidget *tree, const ReadingCommands &commands)
{
    const auto bind = [tree](const QKeySequence &keys, const std::function<void()> &command) {
        auto *shortcut = new QShortcut(keys, tree);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        QObject::connect(shortcut, &QShortcut::activated, tree, command);
    };
    bind(QKeySequence(Qt::Key_Delete), commands.deleteSelected);
    bind(QKeySequence(Qt::Key_F5), commands.updateSelected);
    bind(QKeySequence(Qt::SHIFT | Qt::Key_F5), commands.updateAll);
    bind(QKeySequence(Qt::Key_Space), commands.selectNextUnread);
    bind(QKeySequence(Qt::Key_N), commands.selectNextUnread);
    // A capital N too, so that it does not start the tree's search by typing.
    bind(QKeySequence(Qt::SHIFT | Qt::Key_N), commands.selectNextUnread);
    bind(QKeySequence(Qt::CTRL | Qt::Key_M), commands.markSubscriptionRead);
    bind(QKeySequence(Qt::Key_Insert), commands.addSubscription);
    // The tree would take Alt+Left for a step to the parent node.
    bind(QKeySequence(Qt::ALT | Qt::Key_Left), commands.goBack);
    bind(QKeySequence(Qt::ALT | Qt::Key_Right), commands.goForward);
}

} // namespace brindle
