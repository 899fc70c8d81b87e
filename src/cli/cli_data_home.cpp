#include "cli/cli_data_home.h"

#include "core/data_home.h"
#include "core/private_modes.h"
#include "core/store_failure_log.h"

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
    // As the program does at its start (the tool has no log to say so).
    tightenDataHome(dataHome);
    const QString machineHive = localMachineHiveFile(dataHome);
    const QString userHive = currentUserHiveFile(dataHome);
    opened.store = std::make_unique<SettingsStore>(machineHive, userHive);
    opened.context = fillAppContext(*opened.store, dataHome);
    // Either file: a user's own file that cannot be read is as much a refusal as the machine's.
    const QStringList unreadable = opened.store->unreadableFiles();
    QString file;
    if (!unreadable.isEmpty())
        file = unreadable.first();
    else if (!opened.store->isAvailable(opened.context.hive))
        file = opened.context.hive == Hive::LocalMachine ? machineHive : userHive;
    if (!file.isEmpty()) {
        // A full disk is no damage to the file: say what failed.
        const QString reason = opened.store->openFailure(file);
        opened.error = reason.isEmpty()
                           ? QString(QStringLiteral("cannot read the settings store ") + file)
                           : QStringLiteral("cannot open the settings store ") + file +
                                 QStringLiteral(": ") + reason;
    }
    return opened;
}

StoreFailurePrinter::StoreFailurePrinter(SettingsStore &store,
                                         std::function<void(const QByteArray &)> write)
    : m_store(store), m_write(std::move(write))
{
    m_store.setFailureHandler([this](const QString &fileName, const QString &reason) {
        ++m_count;
        m_write(StoreFailureLog::lineText(fileName, reason).toUtf8() + '\n');
    });
}

StoreFailurePrinter::~StoreFailurePrinter()
{
    m_store.setFailureHandler({});
}

} // namespace brindle::cli
