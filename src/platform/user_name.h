#pragma once

#include <QString>

namespace brindle::platform {

// The login name of the process owner (at most 255 characters), "" when it cannot be read.
QString userName();

namespace detail {
// The choice behind userName(): the account's login name (null when the account has no entry),
// else the USER environment variable, cut to 255 characters.
QString pickUserName(const char *loginName, const QString &environmentUser);
} // namespace detail

} // namespace brindle::platform
