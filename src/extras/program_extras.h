#pragma once

#include "download/extras_handler.h"
#include "extras/content_package.h"
#include "extras/version_check.h"

namespace brindle {

// The extras as the download queue reaches them: the version check of this program and the
// unpacking of content packages, both reporting to the activity log.
class ProgramExtras : public ExtrasHandler
{
public:
    // alerts may be null. Everything given must outlive the object.
    ProgramExtras(const AppContext &context, ActivityLog &log, AlertSink *alerts,
                  const VersionNumbers &program, VersionCheck::QueueDownload queueDownload);

    VersionCheck &versionCheck() { return m_versionCheck; }

    void QUEUE_Version_Check() override;
    void CHECK_Version_File(const QString &file) override;
    void versionCheckFailed() override;
    void UNPACK_Archive(const QString &package, const QString &folder,
                        const QString &password) override;

private:
    ActivityLog &m_log;
    VersionCheck m_versionCheck;
};

// This program's own version, as its version text shows it.
VersionNumbers programVersion();

} // namespace brindle
