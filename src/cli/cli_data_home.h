#pragma once

#include "cli/cli_commands.h"
#include "core/app_context.h"
#include "core/settings_store.h"

#include <functional>
#include <memory>

namespace brindle::cli {

// A message box's or an alert's text on one output line: each line break becomes " / ".
QString oneLine(QString text);

// A command's failure: status 2 and a one-line message.
CommandResult failure(const QString &message);

// A data home opened for a command: its store and filled context, or the reason it cannot be
// used (no such folder, an unreadable store).
struct OpenedDataHome
{
    std::unique_ptr<SettingsStore> store;
    AppContext context;
    QString error;
};
OpenedDataHome openDataHome(const QString &dataHome);

// Writes a line for every write the store could not keep (as the window's activity log words
// it) as it happens, for as long as it lives.
class StoreFailurePrinter
{
public:
    StoreFailurePrinter(SettingsStore &store, std::function<void(const QByteArray &)> write);
    ~StoreFailurePrinter();
    StoreFailurePrinter(const StoreFailurePrinter &) = delete;
    StoreFailurePrinter &operator=(const StoreFailurePrinter &) = delete;

    int count() const { return m_count; }

private:
    SettingsStore &m_store;
    std::function<void(const QByteArray &)> m_write;
    int m_count = 0;
};

} // namespace brindle::cli
