#pragma once

#include "core/settings_store.h"

#include <QString>
#include <QStringView>

namespace brindle {

// Where users are asked to send reports of problems.
inline constexpr QStringView kSupportAddress = u"support@brindle.example.net";

// A colour as red + 256 * green + 65536 * blue.
constexpr qint32 colourValue(int red, int green, int blue)
{
    return red + 256 * green + 65536 * blue;
}

// The item-state markers kept in the tree's node tags.
struct ItemStatusMarkers
{
    QString unread;
    QString read;
    QString isNew;
    QString veryNew;
};

// Process-wide values, filled once at start-up; only the hive changes later.
struct AppContext
{
    QString programName;
    QString versionText;
    QString rootKey;
    QString subscriptionsKey;
    QString groupsKey;
    Hive hive = Hive::LocalMachine;
    QString defaultGroupId;
    QString programFolder; // the data home, without a trailing '/'
    QString customFolder;  // ends in '/'
    QString systemFolder;  // ends in '/'
    QString customContentBase;
    QString webSpaceBase;
    // False while webSpaceBase is only the placeholder no server answers: nothing is then
    // fetched from it (version check, custom content, popular links list).
    bool webSpaceConfigured = false;
    ItemStatusMarkers markers;
    int downloadTickMs = 0;
    int alertSeconds = 0;
    qint32 splitterDragColour = 0;
    qint32 panelColour = colourValue(240, 240, 240); // measured from the toolkit by the splash
};

// "v" major "." minor " build " revision in four digits: v1.1 build 0182.
QString makeVersionText(int major, int minor, int revision);

// The web space holding the version file, the popular links and the custom-content folder:
// BRINDLE_WEB_SPACE when set, else the given setting (the root key's "Web Space"), else a
// placeholder; always ends in '/'. configured, when given, tells whether it is not the
// placeholder.
QString webSpaceBase(const QString &setting = QString(), bool *configured = nullptr);

// The line the activity log gets at start when no web space is configured.
QString webSpaceUnsetText();

// Fills the context for a data home: picks the hive from "Multi User" of the machine-wide hive,
// creates the root keys and the folders. Store and folder failures are silent.
AppContext fillAppContext(SettingsStore &store, const QString &programFolder);

} // namespace brindle
