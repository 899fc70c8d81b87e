#include "core/number_helpers.h"

#include <cmath>
#include <limits>

namespace brindle {
namespace {

// Only the ASCII digits and letters: QChar::isDigit would also take other scripts' digits.
int hexDigitValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isAsciiDigit(QChar ch)
{
    return ch.unicode() >= u'0' && ch.unicode() <= u'9';
}

} // namespace

qint32 Clamp(qint32 value, qint32 lower, qint32 upper)
{
    qint32 result = value;
    if (lower >= 0 && value < lower)
        result = lower;
    // Tested against the value passed in, so a lower limit above the upper one loses.
    if (upper >= 0 && value > upper)
        result = upper;
    return result;
}

std::optional<qint32> ColourFromHex(const QString &text)
{
    for (const QChar ch : text) {
        if (hexDigitValue(ch) < 0)
            return std::nullopt;
    }
    const QString digits = QString(QStringLiteral("000000") + text).right(6);
    qint32 rgb = 0;
    for (const QChar ch : digits)
        rgb = rgb * 16 + hexDigitValue(ch);
    // rgb now reads 0xRRGGBB; the colour value puts red in the low byte.
    const qint32 red = (rgb >> 16) & 0xFF;
    const qint32 green = (rgb >> 8) & 0xFF;
    const qint32 blue = rgb & 0xFF;
    return red + 256 * green + 65536 * blue;
}

qint32 LeadingNumber(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
        ++pos;
    const qsizetype start = pos;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        ++pos;
    qsizetype digits = 0;
    for (; pos < text.size() && isAsciiDigit(text[pos]); ++pos)
        ++digits;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        for (; pos < text.size() && isAsciiDigit(text[pos]); ++pos)
            ++digits;
    }
    if (digits == 0)
        return 0;
    // Only a sign, digits and one '.' were taken, so a failed conversion can only be an overflow
    // of a very long run of digits; it and any large number are held to the 32-bit range below.
    bool ok = false;
    double number = text.mid(start, pos - start).toDouble(&ok);
    if (!ok)
        number = text[start] == u'-' ? -HUGE_VAL : HUGE_VAL;
    const double rounded = std::nearbyint(number);
    constexpr double lowest = std::numeric_limits<qint32>::min();
    constexpr double highest = std::numeric_limits<qint32>::max();
    return static_cast<qint32>(qBound(lowest, rounded, highest));
}

} // namespace brindle
