#include "platform/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace brindle::platform {

namespace detail {

QString pickUserName(const char *loginName, const QString &environmentUser)
{
    constexpr qsizetype maxLength = 255;
    if (loginName != nullptr && *loginName != '\0')
        return QString::fromLocal8Bit(loginName).left(maxLength);
    return environmentUser.left(maxLength);
}

} // namespace detail

QString userName()
{
    // The reentrant lookup: the plain one shares a static buffer with every other caller.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd *found = nullptr;
    getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    // A container may run under a user id without an account entry; USER still names the user.
    return detail::pickUserName(found != nullptr ? found->pw_name : nullptr,
                                qEnvironmentVariable("USER"));
}

} // namespace brindle::platform
