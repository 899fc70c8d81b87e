#include "core/activity_log.h"

#include <utility>

namespace brindle {

ActivityLog::ActivityLog(QObject *parent)
    : ActivityLog([] { return QDateTime::currentDateTime(); }, QLocale::system(), parent)
{}

ActivityLog::ActivityLog(Clock clock, QLocale locale, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_locale(std::move(locale))
{}

QString ActivityLog::iconKeyForKind(qint32 kind, const QString &customKey)
{
    switch (kind) {
    case LogWarning:
        return QStringLiteral("log_warning");
    case LogError:
        return QStringLiteral("log_error");
    case LogQuery:
        return QStringLiteral("log_query");
    case LogDownloadStarted:
        return QStringLiteral("log_dl_start");
    case LogDownloadFinished:
        return QStringLiteral("log_dl_done");
    case LogPackageUnpacked:
        return QStringLiteral("log_unpack");
    case LogCustom:
        return customKey;
    default:
        return QStringLiteral("log_info"); // information, and any kind we do not know
    }
}

void ActivityLog::add(const QString &text, qint32 kind, const QString &iconKey)
{
    LogLine line;
    line.iconKey = iconKeyForKind(kind, iconKey);
    // One line out per add keeps the list at 201 lines at most. Each signal is sent once lines()
    // shows its change: the removal first, then the new line.
    if (m_lines.size() > maxLines - 1) {
        m_lines.removeFirst();
        emit firstLineRemoved();
    }
    line.text = stampFor(m_clock()) + text;
    m_lines.append(line);
    emit lineAdded();
}

const QString &ActivityLog::stampFor(const QDateTime &when)
{
    // The stamp shows the date and time as the clock gives them, to the second. Comparing those
    // costs no time zone look-up, which the instant or the offset would.
    const qint64 day = when.date().toJulianDay();
    const int second = when.time().msecsSinceStartOfDay() / 1000;
    if (m_stamp.isEmpty() || day != m_stampDay || second != m_stampSecond) {
        // Weekday and month names come from the locale; the rest of the stamp is fixed.
        m_stamp = m_locale.toString(when, u"ddd MMM dd - HH.mm.ss - ");
        m_stampDay = day;
        m_stampSecond = second;
    }
    return m_stamp;
}

void ActivityLog::clear()
{
    m_lines.clear();
    emit cleared();
}

} // namespace brindle
