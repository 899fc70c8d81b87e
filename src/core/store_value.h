#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace brindle {

// What a read from the settings store gives: a string, a 32-bit number, or missing. The
// conversions make "not set" behave as 0, "" and false everywhere.
class StoreValue
{
public:
    enum class Kind
    {
        Missing,
        String,
        Number
    };

    StoreValue() = default;
    static StoreValue fromString(const QString &text);
    static StoreValue fromNumber(qint32 number);

    Kind kind() const { return m_kind; }
    bool isMissing() const { return m_kind == Kind::Missing; }

    // Missing gives 0; a string gives its numeric value, rounded half to even (0 when it is
    // not a number).
    qint32 toNumber() const;
    // Missing gives ""; a number gives its decimal text.
    QString toText() const;
    // Missing gives false; a number is true when not 0; a string holding a number or the word
    // True or False converts as that number or word (any other string is false).
    bool toBool() const;

    bool operator==(const StoreValue &other) const;
    bool operator!=(const StoreValue &other) const { return !(*this == other); }

private:
    Kind m_kind = Kind::Missing;
    QString m_text;
    qint32 m_number = 0;
};

// The value types a writer may store.
enum ValueType : int
{
    TypeString = 1, // text
    TypeNumber = 4, // 32-bit signed number
};

// The number a value is stored as: a fractional value is rounded to the nearest integer, halves
// to the even neighbour. Empty when the value is no number or lies outside 32 bits.
std::optional<qint32> toStoredNumber(const QVariant &value);
// The text a value is stored as: booleans as True or False, numbers in decimal.
QString toStoredText(const QVariant &value);
// A text read as a number the way stored values are converted: blanks around it allowed, a
// decimal fraction rounded half to even. Empty when it is not a number.
std::optional<double> parseNumber(const QString &text);

} // namespace brindle
