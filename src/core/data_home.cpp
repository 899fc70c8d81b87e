/*
 * Resolves the data home and the paths of the settings hive files inside it. The per-user file
 * name is built from the user name, with characters that would break the path replaced.
 */
#include "core/data_home.h"

#include "platform/user_name.h"

#include <QDir>
#include <QStandardPaths>

namespace brindle {

QString resolveDataHome(const QString &commandLineHome)
{
    QString home = commandLineHome;
    if (home.isEmpty())
        home = qEnvironmentVariable("BRINDLE_HOME");
    if (home.isEmpty()) {
        home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/brindle");
    }
    // cleanPath removes a trailing slash and any "." or ".." parts, so every input ends in one
    // absolute form.
    return QDir::cleanPath(QDir(home).absolutePath());
}

QString localMachineHiveFile(const QString &dataHome)
{
    return dataHome + QStringLiteral("/machine.db");
}

QString currentUserHiveFile(const QString &dataHome, const QString &userName)
{
    QString safe;
    for (const QChar ch : userName)
        safe.append(ch == u'/' || ch == u'\\' || ch.category() == QChar::Other_Control ? u'_' : ch);
    // A leading dot would hide the file or make ".." step out of users/, so "user" is prefixed:
    // ".x" gives "user.x", and an empty name gives "user".
    if (safe.isEmpty() || safe.startsWith(u'.'))
        safe.prepend(QStringLiteral("user"));
    return dataHome + QStringLiteral("/users/") + safe + QStringLiteral(".db");
}

QString currentUserHiveFile(const QString &dataHome)
{
    return currentUserHiveFile(dataHome, platform::userName());
}

} // namespace brindle
