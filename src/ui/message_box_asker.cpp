/*
 * Shows questions and messages as modal message boxes over m_parent; ask and askToSave go through
 * one Yes/No helper and differ only in which button is the default, while tell shows a single Ok
 * box.
 */
#include "ui/message_box_asker.h"

#include <QMessageBox>

namespace brindle {

namespace {

bool question(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // Escape and closing the box both count as No, so only a click on Yes returns true.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool MessageBoxAsker::ask(const QString &title, const QString &text)
{
    return question(m_parent, title, text, QMessageBox::No);
}

bool MessageBoxAsker::askToSave(const QString &title, const QString &text)
{
    return question(m_parent, title, text, QMessageBox::Yes);
}

void MessageBoxAsker::tell(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace brindle
