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
    bind(QKeySequence(Qt::CTRL | Qt::Key_M), commands.markSubscriptionRead);
}

} // namespace brindle
