#pragma once

#include <QLockFile>
#include <QString>

namespace brindle {

// One running program per data home: a lock file in the data home, held while the program runs.
// Only a lock that a running program holds refuses the start: one left behind by a program that
// crashed, and one whose owner cannot be read (empty, cut short, garbage), is taken over.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString &dataHome);

    static QString lockFileName(const QString &dataHome);
    // True when this program now holds the lock. False while another program holds it, or when
    // the lock file cannot be made at all (an unwritable data home, a full disk): see
    // heldByAnother() and failureText().
    bool acquire();
    bool heldByAnother() const
    {
        return !m_inTheWay && m_lock.error() == QLockFile::LockFailedError;
    }
    // What failed, for a failure other than a running program, naming the data home.
    QString failureText() const;

private:
    QString m_dataHome;
    QLockFile m_lock;
    // Something that is no lock file (a folder) has the lock file's name.
    bool m_inTheWay = false;
};

// The refusal shown by a second program started on the same data home.
QString alreadyRunningTitle();
QString alreadyRunningText(const QString &programName);
// The title of the message that the lock file could not be made.
QString lockFailedTitle();

} // namespace brindle
