#include "core/file_helpers.h"

#include "platform/code_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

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

} // namespace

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
    // Written to a temporary file and renamed over the old one, so a crash or a full disk never
    // leaves a half-written file behind and the old content stays until the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(codepage::toBytes(text));
    file.write("\r\n", 2);
    if (!file.commit())
        return 0;
    return FileLength(path);
}

qint32 FileLength(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return toLength32(file.size());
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
    return QDir().mkdir(folder);
}

void InstallFileIfAbsent(const QString &source, const QString &target)
{
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        return;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = input.readAll();
    // NewOnly refuses to open a file that appeared in the meantime, so nothing is replaced.
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.close();
        file.remove();
    }
}

} // namespace brindle
