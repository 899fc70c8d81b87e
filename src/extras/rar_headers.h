#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace brindle {

// What the file headers of a RAR archive (format 4 or 5) declare about each entry, read by us
// and not by the extraction library: the library hands out a stored entry's bytes without
// checking them against the stored CRC-32, so the unpacker checks size and CRC itself against
// these. Only headers are read; the data of the entries is skipped.
struct RarHeaderEntry
{
    bool nameHasNul = false;   // a NUL inside a name (not the one before a Unicode name)
    bool windowsNames = false; // made on Windows with "\" between folders (format 4)
    bool directory = false;
    bool encrypted = false;
    bool split = false; // continued from or in another volume
    bool hasCrc = false;
    quint32 crc = 0;
    quint64 unpackedSize = 0;
    bool stored = false;    // kept without compression: the data are the file's bytes
    quint64 dataOffset = 0; // where the entry's data start in the archive file
    quint64 packedSize = 0; // bytes of data in the archive file
};

enum class RarScanEnd
{
    Complete,     // the end block or the end of the file after a whole block
    NotAnArchive, // no RAR signature at the start
    Damaged,      // a header that does not check out, or a file that ends inside a block
    ReadFailed,   // the file could not be opened or read
    Encrypted,    // the headers themselves are encrypted
    TooMany,      // more than the entry limit
};

struct RarScan
{
    QVector<RarHeaderEntry> entries; // the entries read before the scan ended
    RarScanEnd end = RarScanEnd::Complete;
};

// Reads the file headers of the archive; stops after maxEntries + 1 file headers with TooMany.
RarScan scanRarHeaders(const QString &archive, int maxEntries);

} // namespace brindle
