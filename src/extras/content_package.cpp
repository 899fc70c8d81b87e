#include "extras/content_package.h"

#include "core/activity_log.h"
#include "core/private_modes.h"
#include "extras/rar_headers.h"
#include "platform/code_page.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brindle {
namespace {

constexpr qint32 kCrcError = 12;
constexpr qint32 kNotAnArchive = 13;
constexpr qint32 kVolumeOpenError = 15;
constexpr qint32 kCreateError = 16;
constexpr qint32 kWriteError = 19;
constexpr qint32 kReadError = 18;
// The name field of the classic header record holds this many characters.
constexpr int kMaxNameLength = 260;
constexpr int kMaxComponentBytes = 255;
constexpr size_t kCopyBlock = 256 * 1024;
// The library reads a whole block at each header after skipping stored data we copied ourselves.
constexpr size_t kLibraryBlock = 16 * 1024;

// A file descriptor closed with its owner.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

struct ArchiveCloser
{
    void operator()(archive *handle) const { archive_read_free(handle); }
};

// Why an entry is refused, or an error code; one or the other.
struct Failure
{
    qint32 code = 0;
    QString reason;
};

void logUnpackError(ActivityLog &log, const QString &archive, const Failure &failure)
{
    log.add(QStringLiteral("Erro unpacking ") + archive + QStringLiteral(". ") +
                (failure.reason.isEmpty() ? unpackCodeText(failure.code) : failure.reason),
            LogError);
}

Failure scanFailure(RarScanEnd end)
{
    switch (end) {
    case RarScanEnd::NotAnArchive:
        return {kNotAnArchive, {}};
    case RarScanEnd::ReadFailed:
        return {kReadError, {}};
    case RarScanEnd::Encrypted:
        return {0, QStringLiteral("Encrypted archive refused")};
    case RarScanEnd::TooMany:
        return {0, QStringLiteral("Too many files")};
    case RarScanEnd::Damaged:
    case RarScanEnd::Complete:
        break;
    }
    return {kCrcError, {}};
}

// The folders and the file name of a stored name, or why the name is refused.
std::optional<QStringList> safeComponents(const QString &storedName, QString &reason)
{
    if (storedName.size() > kMaxNameLength) {
        reason = QStringLiteral("File name too long");
        return std::nullopt;
    }
    QString name = storedName;
    name.replace(u'\\', u'/');
    if (name.endsWith(u'/'))
        name.chop(1);
    reason = QStringLiteral("Unsafe file name");
    if (name.isEmpty() || name.startsWith(u'/'))
        return std::nullopt;
    for (const QChar ch : name) {
        if (ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() < 0xA0) || ch == u':')
            return std::nullopt;
    }
    const QStringList parts = name.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return std::nullopt;
        if (part.toUtf8().size() > kMaxComponentBytes) {
            reason = QStringLiteral("File name too long");
            return std::nullopt;
        }
    }
    reason.clear();
    return parts;
}

QString entryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    // A single-byte name that the library could not convert: the code page of the packer.
    const char *bytes = archive_entry_pathname(entry);
    return bytes ? codepage::toText(QByteArray(bytes)) : QString();
}

// Opens (creating where missing) each folder below the root in turn; none may be a link. The
// paths of the folders it made are added to made, when given.
Fd openFolders(int rootFd, const QStringList &folders, QList<QByteArray> *made = nullptr)
{
    Fd current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    QByteArray path;
    for (const QString &folder : folders) {
        if (!current.isOpen())
            break;
        const QByteArray name = folder.toUtf8();
        path += (path.isEmpty() ? "" : "/") + name;
        const bool madeHere = ::mkdirat(current.get(), name.constData(), kPrivateFolderMode) == 0;
        if (madeHere) {
            if (made)
                *made << path;
        } else if (errno != EEXIST) {
            return Fd();
        }
        current = Fd(::openat(current.get(), name.constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The umask may have taken the owner's own rights away.
        if (madeHere && current.isOpen())
            ::fchmod(current.get(), kPrivateFolderMode);
    }
    return current;
}

class Unpacker
{
public:
    Unpacker(ActivityLog &log, const QString &archivePath, const RarScan &scan)
        : m_log(log), m_archivePath(archivePath), m_scan(scan)
    {}

    bool run(const QString &folder)
    {
        m_handle.reset(archive_read_new());
        if (!m_handle)
            return fail({11, {}});
        archive_read_support_format_rar(m_handle.get());
        archive_read_support_format_rar5(m_handle.get());
        const QByteArray path = QFile::encodeName(m_archivePath);
        if (archive_read_open_filename(m_handle.get(), path.constData(), kLibraryBlock) !=
            ARCHIVE_OK)
            return fail({kReadError, {}});
        m_archive = Fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        if (!m_archive.isOpen())
            return fail({kReadError, {}});
        m_root =
            Fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_root.isOpen())
            return fail({kCreateError, {}});

        for (int index = 0;; ++index) {
            if (index == m_scan.entries.size() && m_scan.end != RarScanEnd::Complete)
                return fail(scanFailure(m_scan.end));
            // What our own reading of the headers refuses needs no word from the library.
            if (index < m_scan.entries.size()) {
                if (const std::optional<Failure> refusal = refusedByHeader(m_scan.entries[index]))
                    return fail(*refusal);
            }
            archive_entry *entry = nullptr;
            const int result = archive_read_next_header(m_handle.get(), &entry);
            if (result == ARCHIVE_EOF)
                return index == m_scan.entries.size() ? putInPlace() : fail({kCrcError, {}});
            if (result < ARCHIVE_WARN || index >= m_scan.entries.size())
                return fail({kCrcError, {}});
            const QString name = entryName(entry);
            if (const std::optional<Failure> failure = unpackEntry(entry, name, index))
                return fail(*failure);
            // The library turns the "\" of names made on Windows into "/": logged as stored.
            QString stored = name;
            if (m_scan.entries[index].windowsNames)
                stored.replace(u'/', u'\\');
            m_unpacked << stored;
        }
    }

private:
    // A file written whole under a temporary name, waiting for the rest of the package.
    struct Written
    {
        QStringList folders;
        QByteArray temporary;
        QByteArray target;
    };

    bool fail(const Failure &failure)
    {
        discardWritten();
        logUnpackError(m_log, m_archivePath, failure);
        return false;
    }

    // A package is all or nothing: half of one (a logo missing, a template cut short) would
    // stay for good, since a custom.ini in place counts as having custom content. So nothing
    // takes its place before every entry is written, and custom.ini comes last.
    bool putInPlace()
    {
        std::stable_partition(m_written.begin(), m_written.end(), [](const Written &file) {
            return file.target.compare("custom.ini", Qt::CaseInsensitive) != 0;
        });
        Fd folder;
        QStringList folderParts;
        while (!m_written.empty()) {
            const Written &file = m_written.front();
            if (!folder.isOpen() || file.folders != folderParts) {
                folder = openFolders(m_root.get(), file.folders);
                folderParts = file.folders;
            }
            if (!folder.isOpen() || ::renameat(folder.get(), file.temporary.constData(),
                                               folder.get(), file.target.constData()) != 0)
                return fail({kCreateError, {}});
            m_written.erase(m_written.begin());
        }
        m_madeFolders.clear();
        for (const QString &name : std::as_const(m_unpacked))
            m_log.add(QStringLiteral("Unpacked ") + name, LogPackageUnpacked);
        return true;
    }

    // Removes the temporary files and the folders this package made (those left empty).
    void discardWritten()
    {
        for (const Written &file : m_written) {
            const Fd folder = openFolders(m_root.get(), file.folders);
            if (folder.isOpen())
                ::unlinkat(folder.get(), file.temporary.constData(), 0);
        }
        m_written.clear();
        for (auto it = m_madeFolders.crbegin(); it != m_madeFolders.crend(); ++it)
            ::unlinkat(m_root.get(), it->constData(), AT_REMOVEDIR);
        m_madeFolders.clear();
    }

    static std::optional<Failure> refusedByHeader(const RarHeaderEntry &header)
    {
        if (header.encrypted)
            return Failure{0, QStringLiteral("Encrypted file refused")};
        if (header.split)
            return Failure{kVolumeOpenError, {}};
        if (header.nameHasNul)
            return Failure{0, QStringLiteral("Unsafe file name")};
        return std::nullopt;
    }

    std::optional<Failure> unpackEntry(archive_entry *entry, const QString &name, int index)
    {
        const RarHeaderEntry &header = m_scan.entries[index];
        if (archive_entry_is_encrypted(entry))
            return Failure{0, QStringLiteral("Encrypted file refused")};
        const mode_t type = archive_entry_filetype(entry);
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_symlink(entry) ||
            archive_entry_hardlink(entry))
            return Failure{0, QStringLiteral("Not a file or folder, refused")};
        QString reason;
        const std::optional<QStringList> parts = safeComponents(name, reason);
        if (!parts)
            return Failure{0, reason};
        if (type == AE_IFDIR) {
            if (!openFolders(m_root.get(), *parts, &m_madeFolders).isOpen())
                return Failure{kCreateError, {}};
            return std::nullopt;
        }
        if (!header.hasCrc)
            return Failure{0, QStringLiteral("No CRC-32 to check, refused")};
        // Entries of one folder follow each other: its descriptor is kept for the next one.
        const QStringList folders = parts->mid(0, parts->size() - 1);
        if (!m_folder.isOpen() || folders != m_folderParts) {
            m_folder = openFolders(m_root.get(), folders, &m_madeFolders);
            m_folderParts = folders;
        }
        if (!m_folder.isOpen())
            return Failure{kCreateError, {}};
        return writeFile(m_folder.get(), parts->last().toUtf8(), header);
    }

    // Into a temporary file beside the target, which takes its place once the whole package is
    // written; a file whose size or CRC does not match is removed at once.
    std::optional<Failure> writeFile(int folder, const QByteArray &target,
                                     const RarHeaderEntry &header)
    {
        QByteArray temporary;
        Fd file;
        for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
            temporary = ".unpack-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
            file = Fd(::openat(folder, temporary.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               kPrivateFileMode));
        }
        if (!file.isOpen())
            return Failure{kCreateError, {}};
        ::fchmod(file.get(), kPrivateFileMode);
        // Stored bytes are read straight from the archive, where our headers place them: one
        // pass in large blocks instead of the library's data path, which checks its own CRC too.
        std::optional<Failure> failure = header.stored && header.packedSize == header.unpackedSize
                                             ? copyStored(file.get(), header)
                                             : copyData(file.get(), header);
        if (!failure && ::close(file.release()) != 0)
            failure = Failure{17, {}};
        if (failure)
            ::unlinkat(folder, temporary.constData(), 0);
        else
            m_written.push_back({m_folderParts, temporary, target});
        return failure;
    }

    std::optional<Failure> copyStored(int file, const RarHeaderEntry &header)
    {
        // Not zeroed: every byte used is read first.
        if (!m_buffer)
            m_buffer.reset(new unsigned char[kCopyBlock]);
        quint64 done = 0;
        quint32 crc = 0;
        while (done < header.unpackedSize) {
            const size_t want = size_t(qMin<quint64>(kCopyBlock, header.unpackedSize - done));
            const ssize_t count =
                ::pread(m_archive.get(), m_buffer.get(), want, off_t(header.dataOffset + done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return Failure{kReadError, {}};
            // The archive ends inside the entry.
            if (count == 0)
                return Failure{kCrcError, {}};
            crc = quint32(crc32_z(crc, m_buffer.get(), size_t(count)));
            if (!writeAll(file, m_buffer.get(), size_t(count)))
                return Failure{kWriteError, {}};
            done += quint64(count);
        }
        if (crc != header.crc)
            return Failure{kCrcError, {}};
        return std::nullopt;
    }

    static bool writeAll(int file, const unsigned char *bytes, size_t size)
    {
        for (size_t done = 0; done < size;) {
            const ssize_t count = ::write(file, bytes + done, size - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += size_t(count);
        }
        return true;
    }

    std::optional<Failure> copyData(int file, const RarHeaderEntry &header)
    {
        quint64 written = 0;
        quint32 crc = 0;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int result = archive_read_data_block(m_handle.get(), &block, &size, &offset);
            if (result == ARCHIVE_EOF)
                break;
            if (result < ARCHIVE_WARN || offset < 0 || quint64(offset) != written ||
                size > header.unpackedSize - written)
                return Failure{kCrcError, {}};
            const auto *bytes = static_cast<const unsigned char *>(block);
            // zlib's CRC-32 is the one of the archive headers, and several times faster than a
            // table a byte at a time.
            crc = quint32(crc32_z(crc, bytes, size));
            if (!writeAll(file, bytes, size))
                return Failure{kWriteError, {}};
            written += size;
        }
        if (written != header.unpackedSize || crc != header.crc)
            return Failure{kCrcError, {}};
        return std::nullopt;
    }

    ActivityLog &m_log;
    QString m_archivePath;
    const RarScan &m_scan;
    std::unique_ptr<archive, ArchiveCloser> m_handle;
    Fd m_archive; // read by us for stored entries
    Fd m_root;
    Fd m_folder; // of the last file written
    QStringList m_folderParts;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::vector<Written> m_written;  // in the order of the archive
    QList<QByteArray> m_madeFolders; // below the root, parents first
    QStringList m_unpacked;          // stored names, for the log once all is in place
};

} // namespace

QString unpackCodeText(qint32 code)
{
    switch (code) {
    case 11:
        return QStringLiteral("Not enough memory");
    case 12:
        return QStringLiteral("CRC error");
    case 13:
        return QStringLiteral("Not a valid RAR archive");
    case 14:
        return QStringLiteral("Unknown archive format");
    case 15:
        return QStringLiteral("Volume open error");
    case 16:
        return QStringLiteral("File create error");
    case 17:
        return QStringLiteral("File close error");
    case 18:
        return QStringLiteral("Read error");
    case 19:
        return QStringLiteral("Write error");
    default:
        return QStringLiteral("Unknown error");
    }
}

void UNPACK_Error_Text(ActivityLog &log, qint32 code, const QString &archive)
{
    logUnpackError(log, archive, {code, {}});
}

bool UNPACK_Archive(ActivityLog &log, const QString &archive, const QString &folder,
                    const QString &password, const UnpackLimits &limits)
{
    Q_UNUSED(password); // encrypted entries are refused, so a password opens nothing
    const RarScan scan = scanRarHeaders(archive, limits.maxEntries);
    // Refused as a whole before anything is written: too many entries or too many bytes.
    quint64 total = 0;
    for (const RarHeaderEntry &entry : scan.entries)
        total += qMin(entry.unpackedSize, quint64(limits.maxTotalBytes) + 1);
    if (total > quint64(limits.maxTotalBytes)) {
        logUnpackError(log, archive, {0, QStringLiteral("Too large")});
        return false;
    }
    if (scan.end == RarScanEnd::TooMany || scan.end == RarScanEnd::NotAnArchive ||
        scan.end == RarScanEnd::ReadFailed) {
        logUnpackError(log, archive, scanFailure(scan.end));
        return false;
    }
    return Unpacker(log, archive, scan).run(folder);
}

} // namespace brindle
