#include "ui/single_instance.h"

#include "core/private_modes.h"
#include <QFileInfo>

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
    m_inTheWay = false;
    bool locked = m_lock.tryLock(0);
    if (!locked) {
        if (m_lock.error() != QLockFile::LockFailedError)
            return false;
        const QFileInfo file(lockFileName(m_dataHome));
        if (!file.isFile() || file.isSymLink()) {
            m_inTheWay = file.exists() || file.isSymLink();
            return false;
        }
        // A lock whose owner cannot be read names no process that could be running. Removing it
        // is safe even against a program writing it this moment: that program holds the file's
        // own lock from before its first byte, and removal takes that lock first.
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_lock.getLockInfo(&pid, &host, &application) || !m_lock.removeStaleLockFile())
            return false;
        locked = m_lock.tryLock(0);
    }
    // The lock file names the process that holds it: nobody else's business.
    if (locked)
        makePrivate(lockFileName(m_dataHome));
    return locked;
}

QString SingleInstanceLock::failureText() const
{
    const QString reason =
        m_inTheWay ? QStringLiteral("something that is not a lock file (a folder) has its name")
        : m_lock.error() == QLockFile::PermissionError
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
