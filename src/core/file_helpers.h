#pragma once

#include <QString>
#include <QtGlobal>

// Whole-file reading and writing in the single-byte code page (one character per byte), and
// file and folder tests. Paths use '/'.
namespace brindle {

// True when the file can be opened for reading (false for a folder or a missing file).
bool FileExists(const QString &path);
// The whole file, byte per character; "" when FileExists is false.
QString ReadTextFile(const QString &path);
// What a write does with a file of that name that is there already.
enum class ExistingFile
{
    Replace,
    Keep, // the write fails instead
};
// The one writer of files in the data home; a file it makes is private to the owner. The bytes go
// to a new temporary file beside the target, which is then renamed onto the name, so the file is
// whole or not written at all. It never follows a symbolic link: a link at the name is itself
// replaced (or, with Keep, counts as a file that is there), and nothing is written into a folder
// that is itself a link. On failure the reason goes to *error when given. Synced, the bytes reach
// the disk before the rename, so that after a crash the name holds the old or the new content.
// Unsynced is for files that can simply be fetched again: after a crash such a file may be empty.
enum class FileSync
{
    Synced,
    Unsynced,
};
bool WriteFileBytes(const QString &path, const QByteArray &bytes,
                    ExistingFile existing = ExistingFile::Replace, QString *error = nullptr,
                    FileSync sync = FileSync::Synced);
// Replaces the file with the text followed by CR LF (through WriteFileBytes); returns the file's
// length in bytes (text length + 2), or 0 when nothing was written.
qint32 WriteTextFile(const QString &path, const QString &text);
// The length in bytes of an existing file (0 when it cannot be measured).
qint32 FileLength(const QString &path);
// Deletes every file matching the wildcards of the pattern's last part; folders are never
// deleted and failures are ignored.
void DeleteFiles(const QString &pathPattern);
// Creates one folder level, private to the owner (one trailing '/' ignored); false when
// something of that name exists or the creation fails.
bool CreateFolder(const QString &path);
// Copies a file (a compiled-in resource, say) to target unless anything of that name is there,
// even an unreadable file or a link: what is there is never replaced. A copy that could not be
// written whole is removed, so that a later call tries again. Failures are silent.
void InstallFileIfAbsent(const QString &source, const QString &target);

} // namespace brindle
