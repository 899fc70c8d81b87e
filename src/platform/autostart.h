#pragma once

#include <QString>
#include <QStringList>

namespace brindle::platform {

// Starting with the session: an XDG autostart file "brindle.desktop" whose Exec= line is the
// program's command. The current-user location is $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart), the machine-wide one the first folder of $XDG_CONFIG_DIRS (default
// /etc/xdg) + /autostart.
class Autostart
{
public:
    enum class Location
    {
        CurrentUser,
        LocalMachine
    };

    // Folders given explicitly, for tests.
    Autostart(QString currentUserFolder, QString localMachineFolder);
    static Autostart fromEnvironment();

    // True when the file exists and its Exec= equals the command exactly.
    bool isPresent(Location location, const QString &command) const;
    // False when the folder or the file could not be made.
    bool write(Location location, const QString &command) const;
    void remove(Location location) const;

    // Applying the options: when on, the entry is written into the active location, and only
    // once it stands there is it removed from the other one (a failed write leaves the entry the
    // user has); when off, it is removed from both. False when the entry could not be written.
    bool apply(Location active, bool on, const QString &command) const;

    QString folder(Location location) const;
    QString filePath(Location location) const;

    // The program and its arguments as an Exec= value: arguments holding blanks or other
    // reserved characters are quoted, and '%' and '\\' are escaped as the desktop-entry rules
    // ask, so that the session runs exactly these arguments.
    static QString commandLine(const QStringList &arguments);

private:
    QString m_currentUserFolder;
    QString m_localMachineFolder;
};

} // namespace brindle::platform
