/*
 * Rewrites a W3C date as RFC 822 by reading fields at fixed positions: any mismatch returns the
 * trimmed input unchanged. digitsAt reads fixed-width numbers, and twoDigits writes them into one
 * stack buffer. For example, "2003-12-13T18:30+01:00" gives "Sat, 13 Dec 2003 18:30:00 +0100".
 */
#include "feed/feed_dates.h"

#include <QDate>

namespace brindle {
namespace {

// The number of exactly `digits` digits at `at`, or -1.
int digitsAt(QStringView text, qsizetype at, int digits)
{
    // Returning -1 for a field that runs past the end lets callers index the separators before it
    // without a length check of their own.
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

// Appends a value below 100 as two digits.
char *twoDigits(char *out, int value)
{
    *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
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
    // A day found at 8 means the text has at least 10 characters, so t[4] and t[7] exist when they
    // are read.
    if (year < 0 || month < 0 || day < 0 || t[4] != u'-' || t[7] != u'-')
        return text;
    // Out-of-range values such as month 13 or 2003-02-30 fail here.
    const QDate date(year, month, day);
    if (!date.isValid())
        return text;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char zone[6] = "GMT"; // or the offset, as +hhmm
    qsizetype at = 10;
    if (at < t.size()) {
        if (t[at] != u'T' && t[at] != u't' && t[at] != u' ')
            return text;
        // A minute read at at + 4 proves the text reaches at + 6, so t[at + 3] is in range.
        hour = digitsAt(t, at + 1, 2);
        minute = digitsAt(t, at + 4, 2);
        if (hour < 0 || minute < 0 || t[at + 3] != u':' || hour > 23 || minute > 59)
            return text;
        at += 6;
        if (at < t.size() && t[at] == u':') {
            second = digitsAt(t, at + 1, 2);
            // 60 is let through for a leap second.
            if (second < 0 || second > 60)
                return text;
            at += 3;
            // A fraction of any length is skipped and never written.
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
            // The sign is kept and the colon dropped: "+01:00" becomes "+0100", and the six-byte
            // zone holds sign, four digits and the terminator.
            zone[0] = char(t[at].unicode());
            *twoDigits(twoDigits(zone + 1, zoneHour), zoneMinute) = '\0';
            at += 6;
        } else if (at < t.size() && (t[at] == u'Z' || t[at] == u'z')) {
            ++at;
        }
        // Anything left over after the time and zone rejects the whole text.
        if (at != t.size())
            return text;
    }
    // Made in one buffer: an item's date is written for every item of a feed.
    char buffer[40];
    char *out = buffer;
    const auto append = [&out](const char *part) {
        while (*part)
            *out++ = *part++;
    };
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday).
    append(days[date.dayOfWeek() - 1]);
    append(", ");
    out = twoDigits(out, day);
    *out++ = ' ';
    append(months[month - 1]);
    *out++ = ' ';
    // Year digits are collected lowest first and written in reverse, so a year below 1000 is
    // written without leading zeros.
    char yearDigits[4];
    int count = 0;
    for (int rest = year; rest > 0 || count == 0; rest /= 10)
        yearDigits[count++] = char('0' + rest % 10);
    while (count > 0)
        *out++ = yearDigits[--count];
    *out++ = ' ';
    out = twoDigits(out, hour);
    *out++ = ':';
    out = twoDigits(out, minute);
    *out++ = ':';
    out = twoDigits(out, second);
    *out++ = ' ';
    append(zone);
    return QString::fromLatin1(buffer, out - buffer);
}

} // namespace brindle
