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
    // True when this program now holds the lock; false while another program holds it.
    bool acquire();

private:
    QLockFile m_lock;
};

// The refusal shown by a second program started on the same data home.
QString alreadyRunningTitle();
QString alreadyRunningText(const QString &programName);

} // namespace brindle
