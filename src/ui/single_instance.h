#pragma once

#include <QLockFile>
#include <QString>

namespace brindle {

// One running program per data home: a lock file in the data home, held while the program runs.
// A lock left behind by a program that crashed is taken over.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString &dataHome);

    static QString lockFileName(const QString &dataHome);
    // True when this program now holds the lock. False while another program holds it, or when
    // the lock file cannot be made at all (an unwritable data home, a full disk): see
    // heldByAnother() and failureText().
    bool acquire();
    bool heldByAnother() const { return m_lock.error() == QLockFile::LockFailedError; }
    // What failed, for a failure other than a running program, naming the data home.
    QString failureText() const;

private:
    QString m_dataHome;
    QLockFile m_lock;
};

// The refusal shown by a second program started on the same data home.
QString alreadyRunningTitle();
QString alreadyRunningText(const QString &programName);
// The title of the message that the lock file could not be made.
QString lockFailedTitle();

} // namespace brindle
