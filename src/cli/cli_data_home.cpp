#include "cli/cli_data_home.h"

#include "core/data_home.h"

#include <QFileInfo>

namespace brindle::cli {

QString oneLine(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
        .replace(u'\n', QStringLiteral(" / "))
        .replace(u'\r', QStringLiteral(" / "));
}

CommandResult failure(const QString &message)
{
    CommandResult result;
    result.status = 2;
    result.error = message;
    return result;
}

OpenedDataHome openDataHome(const QString &dataHome)
{
    OpenedDataHome opened;
    if (!QFileInfo(dataHome).isDir()) {
        opened.error = QStringLiteral("no data home at ") + dataHome;
        return opened;
    }
    const QString machineHive = localMachineHiveFile(dataHome);
    const QString userHive = currentUserHiveFile(dataHome);
    opened.store = std::make_unique<SettingsStore>(machineHive, userHive);
    opened.context = fillAppContext(*opened.store, dataHome);
    // Either file: a user's own file that cannot be read is as much a refusal as the machine's.
    const QStringList unreadable = opened.store->unreadableFiles();
    if (!unreadable.isEmpty()) {
        opened.error = QStringLiteral("cannot read the settings store ") + unreadable.first();
    } else if (!opened.store->isAvailable(opened.context.hive)) {
        opened.error = QStringLiteral("cannot read the settings store ") +
                       (opened.context.hive == Hive::LocalMachine ? machineHive : userHive);
    }
    return opened;
}

} // namespace brindle::cli
