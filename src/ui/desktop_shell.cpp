/*
 * Decides which feed targets the desktop may open, and changes a window's stay-on-top flag without
 * moving it; ShellOpen hands only addresses that passed webAddressToOpen to the desktop.
 */
#include "ui/desktop_shell.h"

#include <QDesktopServices>
#include <QWidget>

namespace brindle {

QUrl webAddressToOpen(const QString &target)
{
    // StrictMode makes a malformed target invalid instead of being repaired, and surrounding
    // spaces are trimmed first.
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A target needs an http or https scheme (in any case) and a host; a file: path fails on both
    // counts.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return {};
    return url;
}

void DesktopShell::ShellOpen(const QString &target)
{
    const QUrl url = webAddressToOpen(target);
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

void SetTopmost(QWidget &window, bool onTop)
{
    // A window that already has the wanted flag is left untouched, so it is neither hidden nor
    // shown again.
    if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing a window's flags hides it: a shown window comes back where it was.
    const bool shown = window.isVisible();
    const QRect geometry = window.geometry();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) {
        window.setGeometry(geometry);
        window.show();
    }
}

} // namespace brindle
