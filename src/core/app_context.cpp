#include "core/app_context.h"

#include "core/file_helpers.h"
#include "core/options.h"
#include "core/version.h"
#include "feed/crc32.h"

namespace brindle {

QString makeVersionText(int major, int minor, int revision)
{
    return QStringLiteral("v%1.%2 build %3")
        .arg(major)
        .arg(minor)
        .arg(revision, 4, 10, QLatin1Char('0'));
}

QString webSpaceBase()
{
    QString base = qEnvironmentVariable("BRINDLE_WEB_SPACE");
    if (base.isEmpty())
        base = QStringLiteral("https://brindle.example.net/brindle/");
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

AppContext fillAppContext(SettingsStore &store, const QString &programFolder)
{
    AppContext context;
    context.programName = QStringLiteral("Brindle");
    context.versionText = makeVersionText(version::major, version::minor, version::revision);

    context.rootKey = QStringLiteral("Software\\") + context.programName;
    context.subscriptionsKey = context.rootKey + QStringLiteral("\\Subscriptions");
    context.groupsKey = context.rootKey + QStringLiteral("\\Groups");

    switchHive(context, store,
               readMultiUser(store, context) ? Hive::CurrentUser : Hive::LocalMachine);

    context.defaultGroupId = StringCRC32(QStringLiteral("DEFAULT_SUBSCRIPTION"));

    context.programFolder = programFolder;
    context.customFolder = programFolder + QStringLiteral("/custom/");
    CreateFolder(context.customFolder);
    context.systemFolder = programFolder + QStringLiteral("/system/");
    CreateFolder(context.systemFolder);
    CreateFolder(context.systemFolder + QStringLiteral("Group Icons"));
    CreateFolder(context.systemFolder + QStringLiteral("Subscription Icons"));

    context.webSpaceBase = webSpaceBase();
    context.customContentBase = context.webSpaceBase + QStringLiteral("custom/");

    context.downloadTickMs = 60000;
    context.alertSeconds = 20;
    context.splitterDragColour = colourValue(200, 200, 200);

    context.markers = {QStringLiteral("<UNREAD>"), QStringLiteral("<READ>"),
                       QStringLiteral("<NEW>"), QStringLiteral("<VERY_NEW>")};
    return context;
}

} // namespace brindle
