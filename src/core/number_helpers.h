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

} // namespace brindle
