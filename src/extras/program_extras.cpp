/*
 * Passes each download-queue extras call on, to the owned VersionCheck or to the free
 * UNPACK_Archive function with the activity log. programVersion builds this program's numbers from
 * the version constants.
 */
#include "extras/program_extras.h"

#include "core/version.h"

namespace brindle {

// queueDownload is moved into the version check, which holds it from then on.
ProgramExtras::ProgramExtras(const AppContext &context, ActivityLog &log, AlertSink *alerts,
                             const VersionNumbers &program,
                             VersionCheck::QueueDownload queueDownload)
    : m_log(log), m_versionCheck(context, log, alerts, program, std::move(queueDownload))
{}

void ProgramExtras::QUEUE_Version_Check()
{
    m_versionCheck.QUEUE_Version_Check();
}

void ProgramExtras::CHECK_Version_File(const QString &file)
{
    m_versionCheck.CHECK_Version_File(file);
}

void ProgramExtras::versionCheckFailed()
{
    m_versionCheck.versionCheckFailed();
}

void ProgramExtras::UNPACK_Archive(const QString &package, const QString &folder,
                                   const QString &password)
{
    brindle::UNPACK_Archive(m_log, package, folder, password);
}

VersionNumbers programVersion()
{
    // The revision fills the third number, the build.
    return {version::major, version::minor, version::revision};
}

} // namespace brindle
