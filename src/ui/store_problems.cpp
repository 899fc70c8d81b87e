/*
 * Tells the user about settings store problems in non-blocking warning boxes and writes each one
 * to the activity log. Failed writes reach the user through the StoreFailureLog callback.
 * Unreadable files are reported when reportUnreadableFiles is called.
 */
#include "ui/store_problems.h"

#include "core/activity_log.h"
#include "core/settings_store.h"

#include <QMessageBox>

namespace brindle {

StoreProblems::StoreProblems(SettingsStore &store, ActivityLog &log, QWidget *parent)
    : m_store(store), m_log(log), m_parent(parent),
      m_failures(store, log, [this](const QString &line) {
          show(QStringLiteral("Settings not saved"),
               line + QStringLiteral("\n\nBrindle goes on, but the changes made now may not "
                                     "be kept."));
      })
{}

void StoreProblems::reportUnreadableFiles()
{
    // Upgrade notes are logged as information before any unreadable file is reported.
    for (const QString &note : m_store.takeUpgradeNotes())
        m_log.add(note, LogInformation);
    for (const QString &file : m_store.unreadableFiles()) {
        const QString text = unreadableStoreText(file);
        m_log.add(text, LogError);
        show(QStringLiteral("Settings file unreadable"), text);
    }
}

void StoreProblems::show(const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, and WA_DeleteOnClose frees the box when the user dismisses it.
    box->open();
}

} // namespace brindle
