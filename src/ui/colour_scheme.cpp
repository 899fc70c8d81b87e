#include "ui/colour_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace brindle {

namespace {

// The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference; -1 when no
// portal answers.
int portalColourScheme()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Asked once at start: a desktop without the portal must not hold the window back.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    QVariant value = reply.arguments().constFirst();
    // The value comes wrapped in a variant, once or (older portals) twice.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const int scheme = value.toInt(&ok);
    return ok ? scheme : -1;
}

} // namespace

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

bool desktopPrefersDark()
{
    const int scheme = portalColourScheme();
    if (scheme == 1 || scheme == 2)
        return scheme == 1;
    return isDarkPalette(QGuiApplication::palette());
}

QByteArray chromiumFlagsWithColourScheme(const QByteArray &flags, bool dark)
{
    if (!dark || flags.contains("dark-mode") || flags.contains("preferredColorScheme"))
        return flags;
    return flags.isEmpty() ? QByteArray("--force-dark-mode") : flags + " --force-dark-mode";
}

void passColourSchemeToPages()
{
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray withScheme = chromiumFlagsWithColourScheme(flags, desktopPrefersDark());
    if (withScheme != flags)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withScheme);
}

} // namespace brindle
