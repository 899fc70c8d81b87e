#pragma once

#include "core/desktop_hooks.h"

#include <QString>
#include <QUrl>

class QWidget;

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

// Keeps the window above every window that is not on top itself (or stops doing so), at its
// current place and size.
void SetTopmost(QWidget &window, bool onTop);

} // namespace brindle
