#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brindle {

// A negative limit means no limit on that side; when both limits apply the upper one wins.
qint32 Clamp(qint32 value, qint32 lower, qint32 upper);

// An HTML colour code (RRGGBB, short codes padded with leading zeros, long ones cut to their last
// six characters) as the colour value red + 256 * green + 65536 * blue. Empty when the text holds
// anything but hexadecimal digits, so that callers fall back to their default colour.
std::optional<qint32> ColourFromHex(const QString &text);

// The number a text starts with: blanks before it skipped, an optional sign, ASCII digits and an
// optional fraction after a '.'; whatever follows is ignored ("12 links" reads 12). Rounded to a
// whole number, halves to the even neighbour, and held to 32 bits. 0 when the text does not start
// with a number. Exponents and hexadecimal prefixes are not read.
qint32 LeadingNumber(const QString &text);

} // namespace brindle
