#pragma once

#include <QString>

namespace brindle {

// The version check and the custom-content packages, reached from the download queue.
class ExtrasHandler
{
public:
    virtual ~ExtrasHandler() = default;
    // Queues the version file when a check is due.
    virtual void QUEUE_Version_Check() = 0;
    // Reads a downloaded version file.
    virtual void CHECK_Version_File(const QString &file) = 0;
    // The version file could not be downloaded.
    virtual void versionCheckFailed() = 0;
    // Unpacks a downloaded custom-content package into the folder.
    virtual void UNPACK_Archive(const QString &package, const QString &folder,
                                const QString &password) = 0;
};

} // namespace brindle
