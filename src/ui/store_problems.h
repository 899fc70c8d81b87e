#pragma once

#include "core/store_failure_log.h"

#include <QString>

class QWidget;

namespace brindle {

class ActivityLog;
class SettingsStore;

// What the window tells the user about its settings store: a hive file it cannot read (at
// start, once each) and the first write the store could not keep (once a run; every failed
// operation still gets its activity line). The boxes do not block: the window goes on.
class StoreProblems
{
public:
    StoreProblems(SettingsStore &store, ActivityLog &log, QWidget *parent);

    // Also logs what bringing the files to this program's layout did.
    void reportUnreadableFiles();

private:
    void show(const QString &title, const QString &text);

    SettingsStore &m_store;
    ActivityLog &m_log;
    QWidget *m_parent;
    StoreFailureLog m_failures;
};

} // namespace brindle
