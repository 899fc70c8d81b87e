/*
 * Checks whether a newer program version is published, at most once for each day name.
 * QUEUE_Version_Check queues the download of the version text. The download queue later hands the
 * saved file to CHECK_Version_File, which reads its first value, compares it with the program's
 * numbers, logs the result and raises an alert when the published version is newer. m_done and
 * m_day carry the state between the two calls, and setClock replaces the clock and locale that
 * name the day.
 */
#include "extras/version_check.h"

#include "core/activity_log.h"
#include "core/app_context.h"
#include "core/desktop_hooks.h"
#include "core/file_helpers.h"
#include "core/number_helpers.h"

#include <QFile>

#include <tuple>

namespace brindle {

// Only the first line counts: ' "2.5.12",x' and '2.5.12, notes' both give 2.5.12, and a quote left
// open ends at the line's end.
QString firstValue(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    qsizetype start = 0;
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    if (start < end && text[start] == u'"') {
        const qsizetype close = text.indexOf(u'"', start + 1);
        return text.mid(start + 1, (close < 0 || close > end ? end : close) - start - 1);
    }
    const qsizetype comma = text.indexOf(u',', start);
    return text.mid(start, (comma < 0 || comma > end ? end : comma) - start);
}

VersionNumbers parseVersionValue(const QString &value)
{
    // Each part up to and including its dot; without a dot a part is empty and reads 0.
    const qsizetype firstDot = value.indexOf(u'.');
    const QString rest = value.mid(firstDot + 1);
    const qsizetype secondDot = rest.indexOf(u'.');
    VersionNumbers numbers;
    // Example: for '2.5.12', major reads from '2.', minor from '5.' and build from '12'; a value
    // without any dot puts all of itself into build.
    numbers.major = LeadingNumber(value.left(firstDot + 1));
    numbers.minor = LeadingNumber(rest.left(secondDot + 1));
    numbers.build = LeadingNumber(rest.mid(secondDot + 1));
    return numbers;
}

bool isNewerVersion(const VersionNumbers &published, const VersionNumbers &program)
{
    // Tuples compare in order, so major decides first: 2.5.1 is newer than 2.4.99.
    return std::tie(published.major, published.minor, published.build) >
           std::tie(program.major, program.minor, program.build);
}

VersionCheck::VersionCheck(const AppContext &context, ActivityLog &log, AlertSink *alerts,
                           const VersionNumbers &program, QueueDownload queueDownload)
    : m_context(context), m_log(log), m_alerts(alerts), m_program(program),
      m_queueDownload(std::move(queueDownload)),
      m_clock([] { return QDateTime::currentDateTime(); }), m_locale(QLocale::system())
{}

void VersionCheck::setClock(Clock clock, QLocale locale)
{
    m_clock = std::move(clock);
    m_locale = std::move(locale);
}

void VersionCheck::QUEUE_Version_Check()
{
    // When the day's name in m_locale changes, the done flag is cleared so a check can run again.
    const QString today = m_locale.toString(m_clock().date(), u"dddd");
    if (today != m_day) {
        m_done = false;
        m_day = today;
    }
    // Nothing is queued once CHECK_Version_File has run that day, or without a web space.
    if (m_done || !m_context.webSpaceConfigured)
        return;
    // The download is saved there and the folder may not be there yet.
    CreateFolder(m_context.systemFolder + QStringLiteral("brindle"));
    m_queueDownload({m_context.webSpaceBase + QStringLiteral("rss-version.txt"), QString(),
                     m_context.systemFolder + QStringLiteral("brindle"), QString(),
                     DownloadAction::versionCheck()});
}

void VersionCheck::CHECK_Version_File(const QString &file)
{
    const VersionNumbers published = parseVersionValue(firstValue(ReadTextFile(file)));
    // The file is removed before comparing, whatever it held.
    QFile::remove(file);
    if (isNewerVersion(published, m_program)) {
        const QString version =
            QStringLiteral("v%1.%2 build ").arg(published.major).arg(published.minor);
        // The log pads the build to four digits, so build 12 shows as 0012; the alert shows it
        // unpadded.
        m_log.add(QStringLiteral("There is an updated version of Brindle available. (") + version +
                      QString(QStringLiteral("0000") + QString::number(published.build)).right(4) +
                      u')',
                  LogInformation);
        if (m_alerts) {
            m_alerts->Raise_Alert(QStringLiteral("Update available..."),
                                  m_context.programName + u' ' + version +
                                      QString::number(published.build) +
                                      QStringLiteral("\r\n is available for download"),
                                  0, false);
        }
    } else {
        m_log.add(
            QStringLiteral("No update available, you already have the latest version of Brindle."),
            LogInformation);
    }
    // Set after either outcome, so later queue calls on the same day do nothing.
    m_done = true;
}

} // namespace brindle
