/*
 * Turns the settings store's failed-write reports into activity log errors while the object lives:
 * the constructor installs the handler and the destructor removes it. A line repeating the last
 * one within ten seconds is dropped, and the optional callback hears only the first line logged.
 */
#include "core/store_failure_log.h"

#include "core/activity_log.h"
#include "core/settings_store.h"

namespace brindle {
namespace {

// The same failure again within this time adds no line.
constexpr qint64 kRepeatQuietMs = 10000;

} // namespace

StoreFailureLog::StoreFailureLog(SettingsStore &store, ActivityLog &log,
                                 std::function<void(const QString &)> firstFailure)
    : m_store(store), m_log(log), m_firstFailure(std::move(firstFailure))
{
    // The lambda holds this, so the destructor must clear the handler, or a later failure would
    // call into a destroyed object.
    m_store.setFailureHandler(
        [this](const QString &fileName, const QString &reason) { failed(fileName, reason); });
}

StoreFailureLog::~StoreFailureLog()
{
    m_store.setFailureHandler({});
}

QString StoreFailureLog::lineText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Unable to save to the settings store ") + fileName +
           QStringLiteral(": ") + reason;
}

QString unreadableStoreText(const QString &fileName)
{
    return QStringLiteral("The settings file ") + fileName +
           QStringLiteral(" cannot be read. Brindle runs without it and will not change it.");
}

void StoreFailureLog::failed(const QString &fileName, const QString &reason)
{
    const QString line = lineText(fileName, reason);
    // The timer restarts only when a line is logged, so a failure repeating every second for 25 s
    // gives lines at 0, 10 and 20 s. A different line in between breaks the run.
    if (line == m_lastLine && m_lastLineAge.isValid() && m_lastLineAge.elapsed() < kRepeatQuietMs)
        return;
    // lineText always begins with fixed text, so m_lastLine is empty only before the first logged
    // line and first is true once.
    const bool first = m_lastLine.isEmpty();
    m_lastLine = line;
    m_lastLineAge.start();
    m_log.add(line, LogError);
    if (first && m_firstFailure)
        m_firstFailure(line);
}

} // namespace brindle
