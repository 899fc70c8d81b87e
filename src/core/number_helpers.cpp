#include "core/number_helpers.h"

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

} // namespace brindle
