/*
 * Builds the three-kind value a store read gives, and converts it to number, text and boolean with
 * Missing acting as 0, empty and false. It also turns QVariants handed in by writers into the
 * number or text they are stored as. Every text-to-number path goes through parseNumber, then
 * roundToInt32 for a 32-bit result.
 */
#include "core/store_value.h"

#include <cmath>
#include <limits>

namespace brindle {

StoreValue StoreValue::fromString(const QString &text)
{
    StoreValue value;
    value.m_kind = Kind::String;
    value.m_text = text;
    return value;
}

StoreValue StoreValue::fromNumber(qint32 number)
{
    StoreValue value;
    value.m_kind = Kind::Number;
    value.m_number = number;
    return value;
}

std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    // Blanks around the number are allowed (" 12.5 " parses); text that does not parse or gives an
    // infinite or NaN double is rejected.
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

namespace {

std::optional<qint32> roundToInt32(double number)
{
    // Examples: 2.5 gives 2, 3.5 gives 4. The range check runs after rounding, so 2147483647.4
    // passes as 2147483647 while 2147483647.5 rounds to 2147483648 and is rejected.
    const double rounded = std::nearbyint(number); // the default mode rounds halves to even
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<qint32>::min() ||
        rounded > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

} // namespace

qint32 StoreValue::toNumber() const
{
    switch (m_kind) {
    case Kind::Missing:
        return 0;
    case Kind::Number:
        return m_number;
    case Kind::String:
        break;
    }
    const std::optional<double> number = parseNumber(m_text);
    // A string that is no number, or rounds outside 32 bits such as "3000000000", reads as 0.
    return number ? roundToInt32(*number).value_or(0) : 0;
}

QString StoreValue::toText() const
{
    switch (m_kind) {
    case Kind::Missing:
        return QString();
    case Kind::Number:
        return QString::number(m_number);
    case Kind::String:
        break;
    }
    return m_text;
}

bool StoreValue::toBool() const
{
    switch (m_kind) {
    case Kind::Missing:
        return false;
    case Kind::Number:
        return m_number != 0;
    case Kind::String:
        break;
    }
    // The words are tried before the number, in any case and with blanks trimmed: " true " is
    // true, "2.5" is true, "0" and "abc" are false.
    const QString word = m_text.trimmed();
    if (word.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> number = parseNumber(word);
    return number && *number != 0.0;
}

bool StoreValue::operator==(const StoreValue &other) const
{
    if (m_kind != other.m_kind)
        return false;
    if (m_kind == Kind::String)
        return m_text == other.m_text;
    // Two Missing values are always equal; Number values compare only m_number.
    return m_kind == Kind::Missing || m_number == other.m_number;
}

std::optional<qint32> toStoredNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        const std::optional<double> number = parseNumber(value.toString());
        return number ? roundToInt32(*number) : std::nullopt;
    }
    default:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? roundToInt32(number) : std::nullopt;
}

QString toStoredText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits keep 0.1 as "0.1" rather than the binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace brindle
