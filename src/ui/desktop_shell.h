#pragma once

#include "core/desktop_hooks.h"

#include <QString>
#include <QUrl>

namespace brindle {

// The address the desktop is asked to open for a target, or an empty one. Targets come from
// feeds (item links), so only web addresses are handed over: a local path or another scheme
// would let a feed start a program or open a file.
QUrl webAddressToOpen(const QString &target);

// Opens web addresses in the user's own browser.
class DesktopShell : public ShellOpener
{
public:
    void ShellOpen(const QString &target) override;
};

} // namespace brindle
