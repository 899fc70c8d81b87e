#pragma once

#include "cli/cli_commands.h"
#include "core/app_context.h"
#include "core/settings_store.h"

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

} // namespace brindle::cli
