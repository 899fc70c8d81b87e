#include "core/private_modes.h"

#include "core/data_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {
namespace {

// Gives the entry the private mode: always, or only when group or others have any access.
// Files and folders only, looked at and changed without following a link (and opened without
// blocking), so that the mode changes on what was looked at. True when it has that mode now.
bool tightenEntry(const QByteArray &path, bool onlyWhenOpen, bool *changed = nullptr)
{
    struct stat seen = {};
    if (::lstat(path.constData(), &seen) != 0 || !(S_ISDIR(seen.st_mode) || S_ISREG(seen.st_mode)))
        return false;
    const mode_t mode = S_ISDIR(seen.st_mode) ? kPrivateFolderMode : kPrivateFileMode;
    if ((seen.st_mode & 07777) == mode || (onlyWhenOpen && (seen.st_mode & 077) == 0))
        return true;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened = {};
    const bool same =
        ::fstat(fd, &opened) == 0 && opened.st_ino == seen.st_ino && opened.st_dev == seen.st_dev;
    const bool ok = same && ::fchmod(fd, mode) == 0;
    ::close(fd);
    if (ok && changed)
        *changed = true;
    return ok;
}

} // namespace

bool makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || ::mkdir(name.constData(), kPrivateFolderMode) != 0)
        return false;
    // The umask may have taken the owner's own rights away too.
    tightenEntry(name, false);
    return true;
}

bool makePrivatePath(const QString &path)
{
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !makePrivatePath(parent))
        return false;
    return makePrivateFolder(folder) || QFileInfo(folder).isDir();
}

void createPrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          kPrivateFileMode);
    if (fd < 0)
        return;
    ::fchmod(fd, kPrivateFileMode);
    ::close(fd);
}

void makePrivate(const QString &path)
{
    tightenEntry(QFile::encodeName(path), false);
}

int tightenDataHome(const QString &home)
{
    // The home itself is tightened last, so a home closed to others means an earlier start (or
    // this program's own creation) has seen to everything in it: the walk runs once, not at
    // every start.
    struct stat seen = {};
    const QByteArray homeName = QFile::encodeName(home);
    if (::lstat(homeName.constData(), &seen) != 0 || (seen.st_mode & 077) == 0)
        return 0;
    int changed = 0;
    const auto tighten = [&changed](const QString &path) {
        bool made = false;
        tightenEntry(QFile::encodeName(path), true, &made);
        changed += made ? 1 : 0;
    };
    // Only what the program keeps there: a home given by hand may hold other things (a program,
    // a script) whose modes are none of its business.
    const QDir folder(home);
    const QString hive = localMachineHiveFile(home);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        tighten(hive + QLatin1StringView(suffix));
    for (const char *name : {"brindle.lock", "error.txt"})
        tighten(folder.filePath(QString::fromLatin1(name)));
    for (const char *name : {"users", "custom", "system"}) {
        const QString top = folder.filePath(QString::fromLatin1(name));
        tighten(top);
        // Links are listed but never followed into.
        QDirIterator entries(top,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            tighten(entries.next());
    }
    tighten(home);
    return changed;
}

QString dataHomeTightenedText(const QString &home, int changed)
{
    return QStringLiteral("The data home %1 was open to other users: %2 files and folders made "
                          "private")
        .arg(home)
        .arg(changed);
}

} // namespace brindle
