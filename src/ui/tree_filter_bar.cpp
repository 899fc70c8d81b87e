/*
 * A line edit, hidden at first, whose Enter and Escape keys raise accepted and cancelled instead
 * of reaching the line edit.
 */
#include "ui/tree_filter_bar.h"

#include <QKeyEvent>

namespace brindle {

TreeFilterBar::TreeFilterBar(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("txtFilter"));
    setPlaceholderText(tr("Find items by title"));
    setClearButtonEnabled(true);
    hide();
}

void TreeFilterBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The base handler is skipped, so QLineEdit's own returnPressed is not raised.
        Q_EMIT accepted();
        return;
    case Qt::Key_Escape:
        Q_EMIT cancelled();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace brindle
