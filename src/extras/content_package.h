#pragma once

#include <QString>
#include <QtGlobal>

namespace brindle {

class ActivityLog;

// A custom-content package: a RAR archive (format 4 or 5) that holds one subscription's logo,
// colours and page templates under a folder named after its SiteId, unpacked into the custom
// folder by the names stored in it.
//
// Archives come from the network, so every entry is checked before a byte of it is written:
// relative names only (no "..", no absolute names, drive letters, ':' or control characters),
// "\" read as the folder separator (packages are made on Windows), only files and folders (no
// links or devices), nothing encrypted, and caps on entries and bytes. No folder on the way may be
// a link. Each file is written to a temporary file beside its place; only when every entry has
// been written and its size and CRC-32 match the header are they renamed into place, custom.ini
// last. A damaged entry or a full disk thus never replaces a good file nor leaves half a
// package, and an existing link is replaced, never written through.
struct UnpackLimits
{
    int maxEntries = 1000;
    qint64 maxTotalBytes = 64 * 1024 * 1024; // the most a download may bring in the first place
};

// The texts of the result codes: 11 "Not enough memory", 12 "CRC error", 13 "Not a valid RAR
// archive", 14 "Unknown archive format", 15 "Volume open error", 16 "File create error", 17 "File
// close error", 18 "Read error", 19 "Write error", any other "Unknown error".
QString unpackCodeText(qint32 code);

// Logs the error line "Erro unpacking " & archive & ". " & the code's text.
void UNPACK_Error_Text(ActivityLog &log, qint32 code, const QString &archive);

// Unpacks the archive into the folder, logging "Unpacked " & the stored name per entry once all
// are in place. True when every entry was read to the end; false after an error line (damaged
// data and CRC errors, files that cannot be created or written, refused entries: "Erro
// unpacking " & archive & ". " & why), with nothing of the package put in place and the folders
// it made removed. Encrypted entries are refused whatever the password.
bool UNPACK_Archive(ActivityLog &log, const QString &archive, const QString &folder,
                    const QString &password, const UnpackLimits &limits = UnpackLimits());

} // namespace brindle
