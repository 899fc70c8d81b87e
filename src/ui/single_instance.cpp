#include "ui/single_instance.h"

namespace brindle {

SingleInstanceLock::SingleInstanceLock(const QString &dataHome)
    : m_dataHome(dataHome), m_lock(lockFileName(dataHome))
{
    // Never stale by age: only a lock whose owner process is gone is taken over.
    m_lock.setStaleLockTime(0);
}

QString SingleInstanceLock::lockFileName(const QString &dataHome)
{
    return dataHome + QStringLiteral("/brindle.lock");
}

bool SingleInstanceLock::acquire()
{
    return m_lock.tryLock(0);
}

QString SingleInstanceLock::failureText() const
{
    const QString reason = m_lock.error() == QLockFile::PermissionError
                               ? QStringLiteral("there is no permission to create it")
                               : QStringLiteral("it could not be created or written (the data "
                                                "home may be missing, read-only or full)");
    return QStringLiteral("Brindle cannot start: its lock file ") + lockFileName(m_dataHome) +
           QStringLiteral(" could not be made, because ") + reason +
           QStringLiteral(".\n\nData home: ") + m_dataHome;
}

QString lockFailedTitle()
{
    return QStringLiteral("Brindle cannot start");
}

QString alreadyRunningTitle()
{
    return QStringLiteral("Error...");
}

QString alreadyRunningText(const QString &programName)
{
    return programName + QStringLiteral(" already running..");
}

} // namespace brindle
