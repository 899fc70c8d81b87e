#include "feed/feed_dates.h"

#include <QDate>

namespace brindle {
namespace {

// The number of exactly `digits` digits at `at`, or -1.
int digitsAt(QStringView text, qsizetype at, int digits)
{
    if (at < 0 || at + digits > text.size())
        return -1;
    int value = 0;
    for (int k = 0; k < digits; ++k) {
        const QChar c = text[at + k];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString rfc822Date(const QString &w3cDate)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString text = w3cDate.trimmed();
    const QStringView t(text);
    const int year = digitsAt(t, 0, 4);
    const int month = digitsAt(t, 5, 2);
    const int day = digitsAt(t, 8, 2);
    if (year < 0 || month < 0 || day < 0 || t[4] != u'-' || t[7] != u'-')
        return text;
    const QDate date(year, month, day);
    if (!date.isValid())
        return text;
    int hour = 0;
    int minute = 0;
    int second = 0;
    QString zone = QStringLiteral("GMT");
    qsizetype at = 10;
    if (at < t.size()) {
        if (t[at] != u'T' && t[at] != u't' && t[at] != u' ')
            return text;
        hour = digitsAt(t, at + 1, 2);
        minute = digitsAt(t, at + 4, 2);
        if (hour < 0 || minute < 0 || t[at + 3] != u':' || hour > 23 || minute > 59)
            return text;
        at += 6;
        if (at < t.size() && t[at] == u':') {
            second = digitsAt(t, at + 1, 2);
            if (second < 0 || second > 60)
                return text;
            at += 3;
            if (at < t.size() && (t[at] == u'.' || t[at] == u',')) {
                ++at;
                while (at < t.size() && t[at].isDigit())
                    ++at;
            }
        }
        if (at < t.size() && (t[at] == u'+' || t[at] == u'-')) {
            const int zoneHour = digitsAt(t, at + 1, 2);
            const int zoneMinute = digitsAt(t, at + 4, 2);
            if (zoneHour < 0 || zoneMinute < 0 || t[at + 3] != u':')
                return text;
            zone = t[at] + twoDigits(zoneHour) + twoDigits(zoneMinute);
            at += 6;
        } else if (at < t.size() && (t[at] == u'Z' || t[at] == u'z')) {
            ++at;
        }
        if (at != t.size())
            return text;
    }
    return QString::fromLatin1(days[date.dayOfWeek() - 1]) + u", " + twoDigits(day) + u' ' +
           QString::fromLatin1(months[month - 1]) + u' ' + QString::number(year) + u' ' +
           twoDigits(hour) + u':' + twoDigits(minute) + u':' + twoDigits(second) + u' ' + zone;
}

} // namespace brindle
