/*
 * Walks a RAR archive block by block, reading each header from disk at a tracked position and
 * skipping the entries' data. scanRarHeaders opens the file and hands it to a Scanner, whose run
 * picks scan4 or scan5 from the signature. Both loops read a header, check its CRC and turn file
 * headers into RarHeaderEntry values through readFile4 or readFile5. They then move on with
 * advance until the end block, the end of the file or a failure. HeaderReader decodes fields from
 * a header already in memory, and RarScan carries the end reason out together with the entries
 * read so far.
 */
#include "extras/rar_headers.h"

#include "core/crc32.h"

#include <QFile>

#include <optional>

namespace brindle {
namespace {

// The signatures hold NUL bytes, so they are compared through QByteArray with explicit lengths of
// 7 and 8 rather than up to the first NUL.
constexpr char kSignature4[] = "Rar!\x1a\x07\x00";
constexpr char kSignature5[] = "Rar!\x1a\x07\x01\x00";
// No real header comes near this; a larger one is taken as damage rather than read.
constexpr quint64 kMaxHeaderBytes = 2 * 1024 * 1024;

// Gives the CRC-32 that the header's check starts from offset from; scan4 compares only its low 16
// bits with the stored value, scan5 all 32 bits.
quint32 crcOf(const QByteArray &bytes, qsizetype from)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData()) + from;
    return quint32(cCRC::CRC32(data, bytes.size() - from - 1, 0));
}

// Little-endian reads from a header held in memory; every read is checked against its end.
class HeaderReader
{
public:
    explicit HeaderReader(const QByteArray &bytes, qsizetype at = 0) : m_bytes(bytes), m_at(at) {}

    // Reads size bytes as one little-endian number, the last byte first into the high bits: 0x34
    // 0x12 gives 0x1234. On too few bytes it returns false, and neither value nor position change.
    bool fixed(int size, quint64 &value)
    {
        if (m_at + size > m_bytes.size())
            return false;
        value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | quint8(m_bytes[m_at + i]);
        m_at += size;
        return true;
    }
    // The variable-length numbers of format 5: seven bits a byte, low bits first.
    bool vint(quint64 &value)
    {
        // Example: 0x96 0x01 gives 0x16 | (1 << 7) = 150. A number still unfinished after ten
        // bytes, or cut off by the end of the header, returns false.
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_at >= m_bytes.size())
                return false;
            const quint8 byte = quint8(m_bytes[m_at++]);
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    // At most remaining() bytes.
    QByteArray take(quint64 size)
    {
        const QByteArray part = m_bytes.mid(m_at, qsizetype(qMin(size, quint64(remaining()))));
        // The position moves by what was actually taken, so a clamped take leaves the reader at
        // the end.
        m_at += part.size();
        return part;
    }
    qsizetype position() const { return m_at; }
    qsizetype remaining() const { return m_bytes.size() - m_at; }

private:
    const QByteArray &m_bytes;
    qsizetype m_at;
};

class Scanner
{
public:
    // The size is asked once here; an unknown (negative) size counts as 0, which makes the scan
    // end as Damaged at the first header.
    Scanner(QFile &file, int maxEntries)
        : m_file(file), m_size(quint64(qMax<qint64>(file.size(), 0))), m_maxEntries(maxEntries)
    {}

    RarScan run()
    {
        // Eight bytes cover either signature; for format 4 the eighth byte is already the first
        // header's, which scan4 reads again from position 7.
        const QByteArray start = m_file.read(8);
        if (start.startsWith(QByteArray(kSignature4, 7))) {
            m_position = 7;
            finish(scan4());
        } else if (start.startsWith(QByteArray(kSignature5, 8))) {
            m_position = 8;
            finish(scan5());
        } else {
            finish(RarScanEnd::NotAnArchive);
        }
        return m_scan;
    }

private:
    void finish(RarScanEnd end) { m_scan.end = end; }

    // Reads size bytes at the current position; fewer means the file ended there.
    std::optional<QByteArray> readAt(quint64 position, quint64 size)
    {
        // Every header is read after its own seek, so the scanner's position, not the file's,
        // decides where a read starts.
        if (!m_file.seek(qint64(position)))
            return std::nullopt;
        QByteArray bytes = m_file.read(qint64(size));
        if (quint64(bytes.size()) != size)
            return std::nullopt;
        return bytes;
    }
    bool atEnd(quint64 position) const { return position >= m_size; }
    // Moves past a block of headerSize + dataSize bytes; false when the file ends inside it.
    bool advance(quint64 headerSize, quint64 dataSize)
    {
        const quint64 rest = m_size - m_position;
        // Written as a subtraction so headerSize + dataSize cannot wrap: with a 100-byte file,
        // position 90, a 7-byte header and 5 bytes of data, rest is 10 and 5 > 3 fails.
        if (headerSize > rest || dataSize > rest - headerSize)
            return false;
        m_position += headerSize + dataSize;
        return true;
    }
    bool add(const RarHeaderEntry &entry)
    {
        // Refuses once maxEntries entries are held, so the file header after them ends the scan
        // with TooMany.
        if (m_scan.entries.size() >= m_maxEntries)
            return false;
        m_scan.entries.append(entry);
        return true;
    }

    RarScanEnd scan4()
    {
        for (;;) {
            // The main header comes first.
            const bool first = m_position == 7;
            if (atEnd(m_position))
                return first ? RarScanEnd::Damaged : RarScanEnd::Complete;
            // CRC, type, flags and size open every block and are read first to learn the header's
            // size; the four fixed reads below cannot fail on exactly seven bytes.
            const std::optional<QByteArray> base = readAt(m_position, 7);
            if (!base)
                return RarScanEnd::Damaged;
            quint64 headCrc = 0, type = 0, flags = 0, size = 0;
            HeaderReader fields(*base);
            fields.fixed(2, headCrc);
            fields.fixed(1, type);
            fields.fixed(2, flags);
            fields.fixed(2, size);
            // A size below seven could not hold those fields and would not move the position
            // forward.
            if (size < 7)
                return RarScanEnd::Damaged;
            const std::optional<QByteArray> header = readAt(m_position, size);
            // The low 16 bits of the CRC must match, and a main header must come first and only
            // first.
            if (!header || (crcOf(*header, 2) & 0xFFFF) != headCrc || first != (type == 0x73))
                return RarScanEnd::Damaged;
            HeaderReader reader(*header, 7);
            quint64 dataSize = 0;
            // Main header flag 0x0080 marks encrypted headers, which cannot be read any further.
            if (type == 0x73 && (flags & 0x0080))
                return RarScanEnd::Encrypted;
            // 0x7B is the end block.
            if (type == 0x7B)
                return RarScanEnd::Complete;
            // 0x74 is a file header and 0x7A a service header; both are parsed so that their data
            // can be skipped, but only file headers become entries.
            if (type == 0x74 || type == 0x7A) {
                RarHeaderEntry entry;
                if (!readFile4(reader, flags, entry, dataSize))
                    return RarScanEnd::Damaged;
                // The data follow the header directly.
                entry.dataOffset = m_position + size;
                if (type == 0x74 && !add(entry))
                    return RarScanEnd::TooMany;
            } else if (flags & 0x8000) {
                // Other blocks with flag 0x8000 carry a 4-byte data size after the base fields.
                if (!reader.fixed(4, dataSize))
                    return RarScanEnd::Damaged;
            }
            // A block running past the end of the file is damage, not completion.
            if (!advance(size, dataSize))
                return RarScanEnd::Damaged;
        }
    }

    static bool readFile4(HeaderReader &reader, quint64 flags, RarHeaderEntry &entry,
                          quint64 &dataSize)
    {
        quint64 packed = 0, unpacked = 0, ignored = 0, hostOs = 0, crc = 0, method = 0;
        quint64 nameSize = 0;
        // In order: packed and unpacked size, host system, CRC-32, four ignored bytes, one ignored
        // byte, method, name size and four more ignored bytes.
        if (!reader.fixed(4, packed) || !reader.fixed(4, unpacked) || !reader.fixed(1, hostOs) ||
            !reader.fixed(4, crc) || !reader.fixed(4, ignored) || !reader.fixed(1, ignored) ||
            !reader.fixed(1, method) || !reader.fixed(2, nameSize) || !reader.fixed(4, ignored))
            return false;
        // Flag 0x0100 adds the high 32 bits of both sizes.
        if (flags & 0x0100) {
            quint64 highPacked = 0, highUnpacked = 0;
            if (!reader.fixed(4, highPacked) || !reader.fixed(4, highUnpacked))
                return false;
            packed |= highPacked << 32;
            unpacked |= highUnpacked << 32;
        }
        // A name longer than the rest of the header is damage.
        if (nameSize > quint64(reader.remaining()))
            return false;
        // A single-byte name fills the field; a Unicode one is "name NUL encoded-name".
        entry.nameHasNul = !(flags & 0x0200) && reader.take(nameSize).contains('\0');
        entry.windowsNames = hostOs == 0 || hostOs == 2; // MS-DOS or Win32
        entry.encrypted = flags & 0x0004;
        // Flags 0x0001 and 0x0002 mark data continued from the previous volume or into the next
        // one.
        entry.split = flags & 0x0003;
        // The directory marker is all three bits of 0x00E0 set; other values there do not mark a
        // directory.
        entry.directory = (flags & 0x00E0) == 0x00E0;
        entry.hasCrc = true;
        entry.crc = quint32(crc);
        entry.unpackedSize = unpacked;
        // Method 0x30 is storing.
        entry.stored = method == 0x30;
        entry.packedSize = packed;
        // For a file header, the packed size is the amount of data to skip.
        dataSize = packed;
        return true;
    }

    RarScanEnd scan5()
    {
        // first holds on the first pass only, when the main header, type 1, must come.
        for (bool first = true;; first = false) {
            if (atEnd(m_position))
                return first ? RarScanEnd::Damaged : RarScanEnd::Complete;
            // CRC32, then the header size as a number of at most three bytes.
            const std::optional<QByteArray> lead =
                readAt(m_position, qMin<quint64>(7, m_size - m_position));
            // Four CRC bytes and at least one size byte are needed; an archive that ends sooner is
            // damaged.
            if (!lead || lead->size() < 5)
                return RarScanEnd::Damaged;
            HeaderReader leadReader(*lead);
            quint64 crc = 0, size = 0;
            leadReader.fixed(4, crc);
            // lead holds at most three size bytes, so a longer size number runs out of bytes and
            // fails; a size of 0 or above kMaxHeaderBytes is damage.
            if (!leadReader.vint(size) || size == 0 || size > kMaxHeaderBytes)
                return RarScanEnd::Damaged;
            // Counts the CRC and size field too: a one-byte size of 37 gives 4 + 1 + 37 = 42.
            const quint64 headerBytes = quint64(leadReader.position()) + size;
            const std::optional<QByteArray> header = readAt(m_position, headerBytes);
            if (!header || crcOf(*header, 4) != crc)
                return RarScanEnd::Damaged;
            // Type and flags follow the size field, read from the header now held in full.
            HeaderReader reader(*header, leadReader.position());
            quint64 type = 0, flags = 0, extraSize = 0, dataSize = 0;
            if (!reader.vint(type) || !reader.vint(flags) || first != (type == 1))
                return RarScanEnd::Damaged;
            // Flag 0x01 announces an extra area and flag 0x02 a data area, each with its size.
            if ((flags & 0x01) && !reader.vint(extraSize))
                return RarScanEnd::Damaged;
            if ((flags & 0x02) && !reader.vint(dataSize))
                return RarScanEnd::Damaged;
            // The extra area sits at the end of the header and must fit in what remains.
            if (extraSize > quint64(header->size() - reader.position()))
                return RarScanEnd::Damaged;
            // Type 4 is the archive encryption header; the headers after it are encrypted.
            if (type == 4)
                return RarScanEnd::Encrypted;
            // Type 5 ends the archive.
            if (type == 5)
                return RarScanEnd::Complete;
            // Type 2 is a file header; blocks of other types are only skipped.
            if (type == 2) {
                RarHeaderEntry entry;
                // Flags 0x08 and 0x10 mark data continued from the previous volume or into the
                // next one.
                entry.split = flags & 0x18;
                // right() takes the extra area from the header's end, its size having been checked
                // to fit.
                const QByteArray extra = header->right(qsizetype(extraSize));
                if (!readFile5(reader, extra, entry))
                    return RarScanEnd::Damaged;
                // The data start right after the header, and their size is the block's data size,
                // not a file field.
                entry.dataOffset = m_position + headerBytes;
                entry.packedSize = dataSize;
                if (!add(entry))
                    return RarScanEnd::TooMany;
            }
            if (!advance(headerBytes, dataSize))
                return RarScanEnd::Damaged;
        }
    }

    static bool readFile5(HeaderReader &reader, const QByteArray &extra, RarHeaderEntry &entry)
    {
        quint64 fileFlags = 0, unpacked = 0, ignored = 0;
        // File flags, unpacked size and attributes, all of variable length.
        if (!reader.vint(fileFlags) || !reader.vint(unpacked) || !reader.vint(ignored))
            return false;
        // Flag 0x02 adds a 4-byte time, which is skipped; flag 0x04 adds the 4-byte CRC-32.
        if ((fileFlags & 0x02) && !reader.fixed(4, ignored))
            return false;
        quint64 crc = 0;
        if ((fileFlags & 0x04) && !reader.fixed(4, crc))
            return false;
        quint64 compression = 0, nameSize = 0;
        // Compression information, host system (ignored) and the name size.
        if (!reader.vint(compression) || !reader.vint(ignored) || !reader.vint(nameSize) ||
            nameSize > quint64(reader.remaining()))
            return false;
        // Format 5 names carry no separating NUL, so any NUL counts.
        entry.nameHasNul = reader.take(nameSize).contains('\0');
        entry.directory = fileFlags & 0x01;
        entry.hasCrc = fileFlags & 0x04;
        entry.crc = quint32(crc);
        // An unknown size is taken as the largest one, which the caps refuse.
        entry.unpackedSize = (fileFlags & 0x08) ? ~quint64(0) : unpacked;
        // Bits 7 to 9 of the compression information: method 0 stores.
        entry.stored = ((compression >> 7) & 0x07) == 0;
        // Extra records: size, type, data; type 1 marks an encrypted entry.
        qsizetype at = 0;
        // Each record's size counts from after its own size field, so the next record starts at
        // start + recordSize. The size number always moves at forward, so even a size of 0 lets
        // the loop end.
        while (at < extra.size()) {
            HeaderReader record(extra, at);
            quint64 recordSize = 0, recordType = 0;
            if (!record.vint(recordSize))
                return false;
            const qsizetype start = record.position();
            // A record running past the extra area is damage.
            if (recordSize > quint64(extra.size() - start) || !record.vint(recordType))
                return false;
            if (recordType == 1)
                entry.encrypted = true;
            at = start + qsizetype(recordSize);
        }
        return true;
    }

    QFile &m_file;
    quint64 m_size; // asked once: each question is a system call
    int m_maxEntries;
    quint64 m_position = 0;
    RarScan m_scan;
};

} // namespace

RarScan scanRarHeaders(const QString &archive, int maxEntries)
{
    QFile file(archive);
    // Unbuffered: each header is read with a seek, after which a buffer would be filled anew.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        RarScan scan;
        // A file that cannot be opened gives no entries.
        scan.end = RarScanEnd::ReadFailed;
        return scan;
    }
    // Scanner keeps a reference to file, which stays open until this call returns.
    return Scanner(file, maxEntries).run();
}

} // namespace brindle
