#pragma once

#include <QByteArray>
#include <QStringView>

namespace brindle::cli {

// A JSON string literal in UTF-8, quotes included; control characters, quotes and backslashes
// escaped, everything else as is.
QByteArray jsonString(QStringView text);

inline QByteArray jsonBool(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

} // namespace brindle::cli
