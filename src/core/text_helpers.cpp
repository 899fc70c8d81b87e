#include "core/text_helpers.h"

namespace brindle {
namespace {

// count / unit with one decimal, halves rounded up as a "0.0" number format does; computed in
// whole tenths so that no floating-point error can move a boundary.
QString tenthsText(qint64 count, qint64 unit, bool dropZeroDecimal)
{
    const qint64 tenths = (count * 10 + unit / 2) / unit;
    const QString whole = QString::number(tenths / 10);
    if (dropZeroDecimal && tenths % 10 == 0)
        return whole;
    return whole + u'.' + QString::number(tenths % 10);
}

} // namespace

QString SizeText(qint32 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = 1024 * kb;
    constexpr qint64 gb = 1024 * mb;
    // Kilobytes keep their ".0"; megabytes and gigabytes drop it, and from half a gigabyte on the
    // size is told in gigabytes.
    if (bytes < kb)
        return QString::number(bytes) + u" b";
    if (bytes < mb)
        return tenthsText(bytes, kb, false) + u" kb";
    if (bytes >= gb / 2)
        return tenthsText(bytes, gb, true) + u" Gb";
    return tenthsText(bytes, mb, true) + u" Mb";
}

QString IntervalText(qint32 minutes, InBrackets inBrackets, ShowDisabled showDisabled)
{
    const qint32 hours = minutes >= 60 ? minutes / 60 : 0;
    const qint32 rest = minutes - 60 * hours;
    const bool brackets = inBrackets == InBrackets::Yes;
    if (rest <= 0 && hours <= 0) {
        if (showDisabled == ShowDisabled::No)
            return QString();
        return brackets ? QStringLiteral("(Disabled)") : QStringLiteral("Disabled");
    }
    const QString hourText =
        QString::number(hours) + (hours > 1 ? QStringLiteral(" hours") : QStringLiteral(" hour"));
    const QString minuteText =
        QString::number(rest) + (rest > 1 ? QStringLiteral(" minutes") : QStringLiteral(" minute"));
    QString text;
    if (hours == 0)
        text = minuteText;
    else if (rest == 0)
        text = hourText;
    else
        text = hourText + u' ' + minuteText;
    return brackets ? u'(' + text + u')' : text;
}

QString SiteRoot(const QString &address)
{
    QString text = address.toLower();
    if (!text.endsWith(u'/'))
        text += u'/';
    // A secure address keeps its scheme: its site is not served on plain http.
    QString scheme = QStringLiteral("http://");
    if (text.startsWith(u"https://")) {
        text.remove(0, 8);
        scheme = QStringLiteral("https://");
    } else if (text.startsWith(u"http://")) {
        text.remove(0, 7);
    }
    return scheme + text.left(text.indexOf(u'/') + 1);
}

QCollator displayCollator()
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace brindle
