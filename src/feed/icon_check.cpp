/*
 * Checks that a file has an icon's layout: a 6-byte header, count directory entries of 16 bytes
 * each, then image data whose sizes those entries give.
 */
#include "feed/icon_check.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace brindle {

bool Is_Valid_Icon(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(6);
    if (header.size() != 6)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(bytes);
    const quint16 type = qFromLittleEndian<quint16>(bytes + 2);
    const quint16 count = qFromLittleEndian<quint16>(bytes + 4);
    if (reserved != 0 || type != 1)
        return false;
    // A short read means a truncated directory, so the file is rejected.
    const QByteArray directory = file.read(qint64(count) * 16);
    if (directory.size() != qsizetype(count) * 16)
        return false;
    quint64 total = 6;
    for (int entry = 0; entry < count; ++entry) {
        const auto *fields = reinterpret_cast<const uchar *>(directory.constData()) + entry * 16;
        // Each entry's image size is the 32-bit little-endian field 8 bytes into it: one entry of
        // 1000 bytes needs a file of 6 + 16 + 1000 = 1022 bytes.
        total += 16 + qFromLittleEndian<quint32>(fields + 8);
    }
    return total == quint64(file.size());
}

} // namespace brindle
