#include "ui/desktop_shell.h"

#include <QDesktopServices>

namespace brindle {

QUrl webAddressToOpen(const QString &target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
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

} // namespace brindle
