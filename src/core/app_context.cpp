/*
 * Fills the process-wide AppContext from the settings store and the data home. It sets the version
 * text, the key paths, the hive chosen from the multi-user setting and the default group's
 * identifier. It also creates the private folders and sets the web-space base with its configured
 * flag. webSpaceBase takes the environment variable first, then the setting, then the placeholder,
 * and always adds the trailing slash.
 */
#include "core/app_context.h"

#include "core/crc32.h"
#include "core/file_helpers.h"
#include "core/options.h"
#include "core/version.h"

namespace brindle {

QString makeVersionText(int major, int minor, int revision)
{
    // The revision is zero-padded to four digits: 3, 0, 7 gives v3.0 build 0007.
    return QStringLiteral("v%1.%2 build %3")
        .arg(major)
        .arg(minor)
        .arg(revision, 4, 10, QLatin1Char('0'));
}

QString webSpaceBase(const QString &setting, bool *configured)
{
    QString base = qEnvironmentVariable("BRINDLE_WEB_SPACE").trimmed();
    if (base.isEmpty())
        base = setting.trimmed();
    // The flag is set before the placeholder is filled in, so only a real environment value or
    // setting counts; a value of only spaces counts as unset.
    if (configured)
        *configured = !base.isEmpty();
    if (base.isEmpty())
        base = QStringLiteral("https://brindle.example.net/brindle/");
    // Callers append "custom/" and file names straight onto the base, so it must end in a slash.
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

QString webSpaceUnsetText()
{
    return QStringLiteral("No web space is set (BRINDLE_WEB_SPACE or the \"Web Space\" setting): "
                          "the version check, custom content and the popular links list are "
                          "not downloaded.");
}

AppContext fillAppContext(SettingsStore &store, const QString &programFolder)
{
    AppContext context;
    context.programName = QStringLiteral("Brindle");
    context.versionText = makeVersionText(version::major, version::minor, version::revision);

    context.rootKey = QStringLiteral("Software\\") + context.programName;
    context.subscriptionsKey = context.rootKey + QStringLiteral("\\Subscriptions");
    context.groupsKey = context.rootKey + QStringLiteral("\\Groups");

    // The hive must be switched before the "Web Space" read below, which reads from context.hive.
    switchHive(context, store,
               readMultiUser(store, context) ? Hive::CurrentUser : Hive::LocalMachine);

    // The default group's identifier comes from a fixed text, so it is the same in every data
    // home.
    context.defaultGroupId = StringCRC32(QStringLiteral("DEFAULT_SUBSCRIPTION"));

    context.programFolder = programFolder;
    context.customFolder = programFolder + QStringLiteral("/custom/");
    CreateFolder(context.customFolder);
    context.systemFolder = programFolder + QStringLiteral("/system/");
    CreateFolder(context.systemFolder);
    CreateFolder(context.systemFolder + QStringLiteral("Group Icons"));
    CreateFolder(context.systemFolder + QStringLiteral("Subscription Icons"));

    // The setting is passed trimmed by webSpaceBase, and it only matters when the environment
    // variable is empty.
    context.webSpaceBase = webSpaceBase(
        store.GetValue(context.hive, context.rootKey, QStringLiteral("Web Space")).toText(),
        &context.webSpaceConfigured);
    context.customContentBase = context.webSpaceBase + QStringLiteral("custom/");

    context.downloadTickMs = 60000;
    context.alertSeconds = 20;
    context.splitterDragColour = colourValue(200, 200, 200);

    context.markers = {QStringLiteral("<UNREAD>"), QStringLiteral("<READ>"),
                       QStringLiteral("<NEW>"), QStringLiteral("<VERY_NEW>")};
    return context;
}

} // namespace brindle
