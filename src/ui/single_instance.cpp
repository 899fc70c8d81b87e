#include "ui/single_instance.h"

namespace brindle {

SingleInstanceLock::SingleInstanceLock(const QString &dataHome) : m_lock(lockFileName(dataHome))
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

QString alreadyRunningTitle()
{
    return QStringLiteral("Error...");
}

QString alreadyRunningText(const QString &programName)
{
    return programName + QStringLiteral(" already running..");
}

} // namespace brindle
