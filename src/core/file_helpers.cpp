#include "core/file_helpers.h"

#include "core/private_modes.h"
#include "platform/code_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {
namespace {

qint32 toLength32(qint64 size)
{
    const qint64 max = std::numeric_limits<qint32>::max();
    return static_cast<qint32>(qBound(qint64(0), size, max));
}

// '*' is any run of characters, '?' any one character; everything else is literal.
bool wildcardMatch(QStringView name, QStringView pattern)
{
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// A pattern ending in ".*" also matches names without that extension, so "*.*" matches every
// file, names without a dot included; users and callers of the original platform rely on that.
bool fileNameMatches(QStringView name, QStringView pattern)
{
    if (wildcardMatch(name, pattern))
        return true;
    return pattern.endsWith(u".*") && wildcardMatch(name, pattern.chopped(2));
}

// A file descriptor closed whatever way the caller leaves.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now, reporting whether everything written reached the file system.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

QString errnoText(const QString &what)
{
    return what + QStringLiteral(": ") + qt_error_string(errno);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Renames within the folder; with keep, never onto a name that is taken (links included).
bool renameInFolder(int folder, const QByteArray &from, const QByteArray &to, bool keep)
{
    if (!keep)
        return ::renameat(folder, from.constData(), folder, to.constData()) == 0;
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link is refused just as atomically when the name
    // is taken.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, from.constData(), 0);
    return true;
}

} // namespace

bool WriteFileBytes(const QString &path, const QByteArray &bytes, ExistingFile existing,
                    QString *error, FileSync sync)
{
    QString reason;
    if (!error)
        error = &reason;
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..") {
        *error = QStringLiteral("No file name");
        return false;
    }
    // The folder is opened once without following a link, and everything below happens
    // relative to it: swapping the folder for a link in the meantime changes nothing.
    const Descriptor folder(::open(QFile::encodeName(info.path()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        *error = errno == ELOOP || errno == ENOTDIR
                     ? QStringLiteral("The folder is a symbolic link or no folder")
                     : errnoText(QStringLiteral("Cannot open the folder"));
        return false;
    }
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = QByteArrayLiteral(".brindle-") +
                    QByteArray::number(QRandomGenerator::global()->generate(), 16) +
                    QByteArrayLiteral(".tmp");
        fd = ::openat(folder.get(), temporary.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = errnoText(QStringLiteral("Cannot create a file"));
        return false;
    }
    Descriptor file(fd);
    // Set again: the umask may have taken the owner's own rights away.
    ::fchmod(file.get(), kPrivateFileMode);
    // Synced before the rename, so that after a crash the name holds the old or the new
    // content, never an empty file.
    bool ok =
        writeAll(file.get(), bytes) && (sync == FileSync::Unsynced || ::fsync(file.get()) == 0);
    ok = file.close() && ok;
    if (ok)
        ok = renameInFolder(folder.get(), temporary, name, existing == ExistingFile::Keep);
    if (!ok) {
        *error = errnoText(QStringLiteral("Cannot write the file"));
        ::unlinkat(folder.get(), temporary.constData(), 0);
    }
    return ok;
}

// Regular files (or links to them) only: a folder cannot be read as a file, and opening a pipe
// or a device could block or never end.
bool FileExists(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

QString ReadTextFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return codepage::toText(file.readAll());
}

qint32 WriteTextFile(const QString &path, const QString &text)
{
    if (!WriteFileBytes(path, codepage::toBytes(text) + QByteArrayLiteral("\r\n")))
        return 0;
    return FileLength(path);
}

qint32 FileLength(const QString &path)
{
    // A stat and an access check: it runs twice for every feed of an update, and Qt's way took
    // a stat, an open, a size and a close. Nothing is opened, so a device or a pipe planted at
    // the path is never touched; only a readable regular file has a length.
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    if (::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0)
        return 0;
    return toLength32(info.st_size);
}

void DeleteFiles(const QString &pathPattern)
{
    const qsizetype slash = pathPattern.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : pathPattern.left(slash + 1);
    const QString pattern = pathPattern.mid(slash + 1);
    if (pattern.isEmpty())
        return;
    const QDir dir(folder);
    // System lists broken links too; links to folders are not files and stay.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() || !fileNameMatches(entry.fileName(), pattern))
            continue;
        QFile::remove(entry.filePath()); // a file in use or without permission simply stays
    }
}

bool CreateFolder(const QString &path)
{
    QString folder = path;
    if (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (info.exists() || info.isSymLink())
        return false;
    return makePrivateFolder(folder);
}

void InstallFileIfAbsent(const QString &source, const QString &target)
{
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        return;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return;
    // Keep: a file that appeared in the meantime is not replaced either.
    WriteFileBytes(target, input.readAll(), ExistingFile::Keep);
}

} // namespace brindle
