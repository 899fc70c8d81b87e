#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace brindle {

class SettingsStore;
struct AppContext;

namespace platform {
class ConnectionQuery;
}

// Watches the connection state once a second and keeps the status bar's "net" panel (a text and
// an icon key) up to date. The state is for display only: nothing else waits for it. The first
// time in a run that the connection is seen up, it asks for the start page to be shown again so
// that the online page replaces the local one.
class ConnectionMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int tickIntervalMs = 1000;

    ConnectionMonitor(SettingsStore &store, const AppContext &context,
                      platform::ConnectionQuery &query, QObject *parent = nullptr);

    // Starts the once-a-second check.
    void start();
    const QTimer &timer() const { return m_timer; }

    // One check: with "Ignore Net Status" on, shows the override; otherwise updates the panel
    // when the online answer differs from the last known state.
    void tick();
    // After the options are saved: forces the next answer to count as a change and checks at
    // once, so the panel is brought up to date (for example when the override was switched off).
    void optionsSaved();

    // The last known state: offline until a check sees the connection up.
    bool lastKnownOnline() const { return m_lastKnownOnline; }
    QString panelText() const { return m_panelText; }
    QString panelIconKey() const { return m_panelIconKey; }

signals:
    // The panel's text or icon key changed.
    void panelChanged(const QString &text, const QString &iconKey);
    // The connection was seen up for the first time in this run.
    void startPageRequested();

private:
    void setPanel(const QString &text, const QString &iconKey);

    SettingsStore &m_store;
    const AppContext &m_context;
    platform::ConnectionQuery &m_query;
    QTimer m_timer;
    bool m_lastKnownOnline = false;
    bool m_announceNextCheck = false;
    bool m_onlineStartPageShown = false;
    // The panel starts out matching the initial offline state.
    QString m_panelText;
    QString m_panelIconKey;
};

} // namespace brindle
