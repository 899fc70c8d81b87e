#pragma once

#include "download/download_queue.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

namespace brindle {

class ActivityLog;
class AlertSink;
struct AppContext;

// A version as the version file writes it (major.minor.build) or as the program carries it.
struct VersionNumbers
{
    qint32 major = 0;
    qint32 minor = 0;
    qint32 build = 0;
};

// The first value of a text: its first line up to a comma, leading blanks skipped; a value in
// double quotes is the text between them.
QString firstValue(const QString &text);

// major "." minor "." build, each the number its part starts with (0 when none). A text without
// dots is all build number; with one dot the rest after it is the build.
VersionNumbers parseVersionValue(const QString &value);

// Compares major, then minor, then build: 1.2.0100 is not newer than 2.0 build 0300.
bool isNewerVersion(const VersionNumbers &published, const VersionNumbers &program);

// The once-a-day check for a newer program: queues the version file from the web space and reads
// it when it has been downloaded. The day and the flag of a finished check live in memory only,
// so every start checks once.
class VersionCheck
{
public:
    using Clock = std::function<QDateTime()>;
    // Appends a download to the queue and switches the queue tick on.
    using QueueDownload = std::function<void(const DownloadEntry &entry)>;

    // alerts may be null (nothing is shown then). Everything given must outlive the object.
    VersionCheck(const AppContext &context, ActivityLog &log, AlertSink *alerts,
                 const VersionNumbers &program, QueueDownload queueDownload);

    // For tests: the clock and locale that name today's weekday.
    void setClock(Clock clock, QLocale locale);

    // Queues the version file unless today's check is done or no web space is configured (the
    // queue drops it while a check is waiting or running already).
    void QUEUE_Version_Check();
    // Reads the downloaded file's first value, deletes the file, logs whether there is a newer
    // version, raises an alert when there is, and marks today's check done.
    void CHECK_Version_File(const QString &file);
    // A failed download counts as today's check, too: an unreachable file is tried again the
    // next day, not at every due subscription.
    void versionCheckFailed() { m_done = true; }

    bool isDoneToday() const { return m_done; }

private:
    const AppContext &m_context;
    ActivityLog &m_log;
    AlertSink *m_alerts;
    VersionNumbers m_program;
    QueueDownload m_queueDownload;
    Clock m_clock;
    QLocale m_locale;
    QString m_day;
    bool m_done = false;
};

} // namespace brindle
