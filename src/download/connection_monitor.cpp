#include "download/connection_monitor.h"

#include "core/app_context.h"
#include "core/options.h"
#include "core/settings_store.h"
#include "platform/network_state.h"

namespace brindle {

namespace {

QString onlineText()
{
    return QStringLiteral("Online");
}
QString lanText()
{
    return QStringLiteral("LAN Connection");
}
QString offlineText()
{
    return QStringLiteral("Offline");
}
// With its trailing blank, as the panel shows it.
QString overrideText()
{
    return QStringLiteral("Net Status Disabled ");
}

QString onlineIcon()
{
    return QStringLiteral("net_online");
}
QString offlineIcon()
{
    return QStringLiteral("net_offline");
}
QString overrideIcon()
{
    return QStringLiteral("net_override");
}

} // namespace

ConnectionMonitor::ConnectionMonitor(SettingsStore &store, const AppContext &context,
                                     platform::ConnectionQuery &query, QObject *parent)
    : QObject(parent), m_store(store), m_context(context), m_query(query),
      m_panelText(offlineText()), m_panelIconKey(offlineIcon())
{
    m_timer.setInterval(tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionMonitor::tick);
}

void ConnectionMonitor::start()
{
    m_timer.start();
}

void ConnectionMonitor::tick()
{
    // Read on every check, so that a change takes effect without a restart.
    const bool ignoreNetStatus =
        Options(m_store, m_context).isOn(Option::IgnoreNetStatus, OptionTest::NonZero);
    if (ignoreNetStatus) {
        // The last known state stays as it was while the override is shown.
        setPanel(overrideText(), overrideIcon());
        return;
    }

    const platform::ConnectionState state = m_query.query();
    if (state.isOnline == m_lastKnownOnline && !m_announceNextCheck)
        return;
    m_announceNextCheck = false;
    m_lastKnownOnline = state.isOnline;
    if (!state.isOnline) {
        setPanel(offlineText(), offlineIcon());
        return;
    }
    setPanel(state.isLanConnection ? lanText() : onlineText(), onlineIcon());
    if (!m_onlineStartPageShown) {
        m_onlineStartPageShown = true;
        emit startPageRequested();
    }
}

void ConnectionMonitor::optionsSaved()
{
    // The state is announced again at the next real check, even when it has not changed.
    m_announceNextCheck = true;
    tick();
}

void ConnectionMonitor::setPanel(const QString &text, const QString &iconKey)
{
    if (text == m_panelText && iconKey == m_panelIconKey)
        return;
    m_panelText = text;
    m_panelIconKey = iconKey;
    emit panelChanged(m_panelText, m_panelIconKey);
}

} // namespace brindle
