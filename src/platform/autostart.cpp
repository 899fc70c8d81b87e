#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <utility>

namespace brindle::platform {
namespace {

QString fileName()
{
    return QStringLiteral("brindle.desktop");
}

// The Exec= value of the [Desktop Entry] group; empty when the file or the key is missing.
// Other groups (desktop actions) carry their own Exec= lines that do not start the program.
std::optional<QString> execValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (inMainGroup && line.startsWith(u"Exec="))
            return line.mid(5).toString();
    }
    return std::nullopt;
}

// A folder named by the environment: used only when it is an absolute path.
QString absoluteOrEmpty(const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : QString();
}

// Characters that make an argument need quotes in an Exec= value.
bool needsQuotes(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return std::any_of(argument.cbegin(), argument.cend(),
                       [](QChar c) { return reserved.contains(c); });
}

} // namespace

Autostart::Autostart(QString currentUserFolder, QString localMachineFolder)
    : m_currentUserFolder(std::move(currentUserFolder)),
      m_localMachineFolder(std::move(localMachineFolder))
{}

Autostart Autostart::fromEnvironment()
{
    QString configHome = absoluteOrEmpty(qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");

    // The first usable folder of the list is the one with the highest precedence.
    QString configDir;
    const QStringList dirs =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        configDir = absoluteOrEmpty(dir);
        if (!configDir.isEmpty())
            break;
    }
    if (configDir.isEmpty())
        configDir = QStringLiteral("/etc/xdg");

    return Autostart(configHome + QStringLiteral("/autostart"),
                     configDir + QStringLiteral("/autostart"));
}

QString Autostart::folder(Location location) const
{
    return location == Location::CurrentUser ? m_currentUserFolder : m_localMachineFolder;
}

QString Autostart::filePath(Location location) const
{
    return folder(location) + u'/' + fileName();
}

bool Autostart::isPresent(Location location, const QString &command) const
{
    const std::optional<QString> exec = execValue(filePath(location));
    return exec && *exec == command;
}

bool Autostart::write(Location location, const QString &command) const
{
    if (!QDir().mkpath(folder(location)))
        return false;

    // The command goes in as given, so that reading it back compares equal.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Brindle\n"
                                         "Exec=") +
                          command +
                          QStringLiteral("\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n");
    // Written beside the old file and renamed over it: a failure leaves the old entry whole.
    QSaveFile file(filePath(location));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry.toUtf8());
    return file.commit();
}

void Autostart::remove(Location location) const
{
    QFile::remove(filePath(location));
}

bool Autostart::apply(Location active, bool on, const QString &command) const
{
    const Location other =
        active == Location::CurrentUser ? Location::LocalMachine : Location::CurrentUser;
    if (!on) {
        remove(active);
        remove(other);
        return true;
    }
    if (!write(active, command))
        return false;
    if (filePath(other) != filePath(active))
        remove(other);
    return true;
}

QString Autostart::commandLine(const QStringList &arguments)
{
    QStringList parts;
    for (QString argument : arguments) {
        argument.replace(u'%', QStringLiteral("%%")); // field codes start with '%'
        if (needsQuotes(argument)) {
            QString quoted;
            for (const QChar c : argument) {
                if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                    quoted += u'\\';
                quoted += c;
            }
            argument = u'"' + quoted + u'"';
        }
        parts << argument;
    }
    // The value is a key-file string as well: backslashes and line breaks are escaped there, so
    // no argument can end the line.
    return parts.join(u' ')
        .replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\t', QStringLiteral("\\t"));
}

} // namespace brindle::platform
