#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace brindle {

class ActivityLog;
class SettingsStore;

// Tells the activity log about every write the settings store could not keep, naming the file,
// for as long as it lives. A run of the same failure (a start-up writing value after value into
// a locked file) gives one line, not one per value.
class StoreFailureLog
{
public:
    // firstFailure, when given, hears the first line once: the window says it in a message box.
    StoreFailureLog(SettingsStore &store, ActivityLog &log,
                    std::function<void(const QString &line)> firstFailure = {});
    ~StoreFailureLog();
    StoreFailureLog(const StoreFailureLog &) = delete;
    StoreFailureLog &operator=(const StoreFailureLog &) = delete;

    static QString lineText(const QString &fileName, const QString &reason);

private:
    void failed(const QString &fileName, const QString &reason);

    SettingsStore &m_store;
    ActivityLog &m_log;
    std::function<void(const QString &)> m_firstFailure;
    QString m_lastLine;
    QElapsedTimer m_lastLineAge;
};

// A hive file that cannot be read: what the user is told at start.
QString unreadableStoreText(const QString &fileName);

} // namespace brindle
