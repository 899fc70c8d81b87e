#pragma once

// Writers of small RAR archives with stored (uncompressed) entries, for the unpacker's tests: no
// RAR packer is at hand, and hostile archives have to be made on purpose anyway. Format 4 is
// what packages are made with; format 5 is written as its header layout defines it.
#include "core/crc32.h"

#include <QByteArray>
#include <QVector>

#include <optional>

namespace brindle::testing {

struct RarTestEntry
{
    RarTestEntry(const QByteArray &storedName, const QByteArray &contents)
        : name(storedName), data(contents)
    {}

    QByteArray name; // as stored, "\" between folders
    QByteArray data;
    bool directory = false;
    bool encrypted = false;         // only the flag: the data stays plain
    bool unixSymlink = false;       // a link made on Unix; data is the target
    std::optional<quint32> crc;     // a wrong CRC to store instead of the data's
    std::optional<quint64> claimed; // an unpacked size to store instead of the data's
};

inline quint32 rarCrc(const QByteArray &bytes)
{
    return quint32(cCRC::CRC32(reinterpret_cast<const unsigned char *>(bytes.constData()),
                               bytes.size() - 1, 0));
}

inline void putLe(QByteArray &out, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

inline QByteArray rar4Block(int type, quint16 flags, const QByteArray &fields)
{
    QByteArray header;
    putLe(header, quint64(type), 1);
    putLe(header, flags, 2);
    putLe(header, quint64(7 + fields.size()), 2);
    header += fields;
    QByteArray block;
    putLe(block, rarCrc(header) & 0xFFFF, 2);
    return block + header;
}

inline QByteArray rar4(const QVector<RarTestEntry> &entries)
{
    QByteArray out("Rar!\x1a\x07\x00", 7);
    out += rar4Block(0x73, 0, QByteArray(6, '\0'));
    for (const RarTestEntry &entry : entries) {
        const quint64 size = entry.claimed.value_or(quint64(entry.data.size()));
        const bool large = size > 0xFFFFFFFFull;
        quint16 flags = 0x8000;
        if (entry.directory)
            flags |= 0x00E0;
        if (entry.encrypted)
            flags |= 0x0004;
        if (large)
            flags |= 0x0100;
        QByteArray fields;
        putLe(fields, quint64(entry.data.size()), 4);
        putLe(fields, size & 0xFFFFFFFF, 4);
        putLe(fields, entry.unixSymlink ? 3 : 2, 1); // host: Unix or Windows
        putLe(fields, entry.crc.value_or(rarCrc(entry.data)), 4);
        putLe(fields, 0x5A8C6000, 4); // a DOS time in 2025
        putLe(fields, 29, 1);         // needs version 2.9 to unpack
        putLe(fields, 0x30, 1);       // stored
        putLe(fields, quint64(entry.name.size()), 2);
        putLe(fields, entry.unixSymlink ? 0120777 : (entry.directory ? 0x10 : 0x20), 4);
        if (large) {
            putLe(fields, 0, 4);
            putLe(fields, size >> 32, 4);
        }
        fields += entry.name;
        out += rar4Block(0x74, flags, fields) + entry.data;
    }
    return out + rar4Block(0x7B, 0x4000, {});
}

inline void putVint(QByteArray &out, quint64 value)
{
    do {
        const quint8 low = value & 0x7F;
        value >>= 7;
        out.append(char(value ? (low | 0x80) : low));
    } while (value);
}

inline QByteArray rar5Block(const QByteArray &body)
{
    QByteArray sized;
    putVint(sized, quint64(body.size()));
    sized += body;
    QByteArray block;
    putLe(block, rarCrc(sized), 4);
    return block + sized;
}

inline QByteArray rar5(const QVector<RarTestEntry> &entries)
{
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    QByteArray main;
    putVint(main, 1); // main header
    putVint(main, 0); // no extra or data area
    putVint(main, 0); // archive flags
    out += rar5Block(main);
    for (const RarTestEntry &entry : entries) {
        QByteArray extra;
        if (entry.encrypted) {
            QByteArray record;
            putVint(record, 1);             // encryption record
            record += QByteArray(50, '\0'); // version, flags, key strength, salt, IV
            putVint(extra, quint64(record.size()));
            extra += record;
        }
        QByteArray file;
        putVint(file, 2);                             // file header
        putVint(file, extra.isEmpty() ? 0x02 : 0x03); // data area (and extra area)
        if (!extra.isEmpty())
            putVint(file, quint64(extra.size()));
        putVint(file, quint64(entry.data.size()));    // data size
        putVint(file, entry.directory ? 0x05 : 0x04); // CRC present (directory)
        putVint(file, entry.claimed.value_or(quint64(entry.data.size())));
        putVint(file, entry.directory ? 0x10 : 0x20); // attributes
        putLe(file, entry.crc.value_or(rarCrc(entry.data)), 4);
        putVint(file, 0); // version 0, stored
        putVint(file, 0); // host: Windows
        putVint(file, quint64(entry.name.size()));
        file += entry.name + extra;
        out += rar5Block(file) + entry.data;
    }
    QByteArray end;
    putVint(end, 5);
    putVint(end, 0);
    putVint(end, 0);
    return out + rar5Block(end);
}

} // namespace brindle::testing
