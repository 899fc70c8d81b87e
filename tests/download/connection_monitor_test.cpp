/*
 * Tests how ConnectionMonitor turns the answers of a connection query into panel text, a panel
 * icon and a start-page request. Each test sets the fake's state and then drives the monitor by
 * hand with tick() or optionsSaved(), so no timer has to run. Two signal spies count panelChanged
 * and startPageRequested across the whole test. The "Ignore Net Status" value in the in-memory
 * store switches an override on, and while it holds the fake is never queried.
 */
#include "download/connection_monitor.h"

#include "core/app_context.h"
#include "core/options.h"
#include "core/settings_store.h"
#include "platform/network_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace brindle;
using platform::ConnectionState;

namespace {

// The tests read the first flag as isOnline; the second flag being true is what turns the panel
// text into the LAN text.
const ConnectionState offline{false, false};
const ConnectionState lan{true, true};
const ConnectionState online{true, false};

const QString onlineText = QStringLiteral("Online");
const QString lanText = QStringLiteral("LAN Connection");
const QString offlineText = QStringLiteral("Offline");
const QString overrideText = QStringLiteral("Net Status Disabled ");
const QString onlineIcon = QStringLiteral("net_online");
const QString offlineIcon = QStringLiteral("net_offline");
const QString overrideIcon = QStringLiteral("net_override");

// Returns whatever state the test last set, and counts its calls so a test can show that the
// monitor did not ask at all.
class FakeConnectionQuery : public platform::ConnectionQuery
{
public:
    ConnectionState query() override
    {
        ++calls;
        return state;
    }
    ConnectionState state = offline;
    int calls = 0;
};

class ConnectionMonitorTest : public ::testing::Test
{
protected:
    // Members are built in declaration order: home exists before the context reads its path, fake
    // exists before the monitor takes it, and the monitor exists before the spies attach to it.
    ConnectionMonitorTest()
        : store(SettingsStore::inMemory(), SettingsStore::inMemory()),
          context(fillAppContext(store, home.path())), monitor(store, context, fake),
          changed(&monitor, &ConnectionMonitor::panelChanged),
          startPage(&monitor, &ConnectionMonitor::startPageRequested)
    {}

    // Written by hand, so that values other than 0 and 1 can be stored.
    void setIgnoreNetStatus(qint32 value)
    {
        // TypeNumber stores the raw qint32, so a value such as 2 reaches the monitor unchanged.
        store.SetValue(context.hive, context.rootKey, QStringLiteral("Ignore Net Status"), value,
                       TypeNumber);
    }

    void expectPanel(const QString &text, const QString &icon)
    {
        EXPECT_EQ(monitor.panelText(), text);
        EXPECT_EQ(monitor.panelIconKey(), icon);
    }

    QTemporaryDir home;
    SettingsStore store;
    AppContext context;
    FakeConnectionQuery fake;
    ConnectionMonitor monitor;
    QSignalSpy changed;
    QSignalSpy startPage;
};

TEST_F(ConnectionMonitorTest, StartsOfflineWithARunningOneSecondTimer)
{
    EXPECT_FALSE(monitor.lastKnownOnline());
    expectPanel(offlineText, offlineIcon);
    EXPECT_FALSE(monitor.timer().isActive());

    monitor.start();
    EXPECT_TRUE(monitor.timer().isActive());
    EXPECT_FALSE(monitor.timer().isSingleShot());
    EXPECT_EQ(monitor.timer().interval(), 1000);
}

TEST_F(ConnectionMonitorTest, FollowsTheOnlineAnswerAndRequestsTheStartPageOnce)
{
    struct Step
    {
        const char *name;
        ConnectionState state;
        QString text;
        QString icon;
        int changedSignals; // in total so far
        int startPageRequests;
    };
    // The signal counts are running totals, so each row also shows that the ticks before it raised
    // nothing extra.
    const std::vector<Step> steps = {
        {"offline at start: nothing changes", offline, offlineText, offlineIcon, 0, 0},
        {"LAN connection comes up", lan, lanText, onlineIcon, 1, 1},
        {"unchanged LAN", lan, lanText, onlineIcon, 1, 1},
        // Only the online answer is compared: the LAN/online difference waits for a change.
        {"LAN to full online is no change", online, lanText, onlineIcon, 1, 1},
        {"offline", offline, offlineText, offlineIcon, 2, 1},
        {"unchanged offline", offline, offlineText, offlineIcon, 2, 1},
        {"online again: no second start page", online, onlineText, onlineIcon, 3, 1},
        {"offline once more", offline, offlineText, offlineIcon, 4, 1},
        {"LAN again", lan, lanText, onlineIcon, 5, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        fake.state = step.state;
        monitor.tick();
        expectPanel(step.text, step.icon);
        // lastKnownOnline follows the answer even in the row where the text stays on the LAN text.
        EXPECT_EQ(monitor.lastKnownOnline(), step.state.isOnline);
        EXPECT_EQ(changed.count(), step.changedSignals);
        EXPECT_EQ(startPage.count(), step.startPageRequests);
    }
    ASSERT_FALSE(changed.isEmpty());
    // The panelChanged arguments arrive as text first, then icon.
    EXPECT_EQ(changed.last().at(0).toString(), lanText);
    EXPECT_EQ(changed.last().at(1).toString(), onlineIcon);
}

TEST_F(ConnectionMonitorTest, OverrideHoldsUntilSwitchedOffAndSaved)
{
    // Any non-zero number switches the override on.
    setIgnoreNetStatus(2);
    // Turning the override on is itself a change, which gives the first panelChanged.
    monitor.tick();
    expectPanel(overrideText, overrideIcon);
    EXPECT_EQ(changed.count(), 1);

    // The connection is neither asked for nor shown while the override holds.
    const int callsBefore = fake.calls;
    for (const ConnectionState state : {online, lan, offline, online}) {
        fake.state = state;
        monitor.tick();
    }
    // The call count is the same, so no tick under the override reached the fake.
    EXPECT_EQ(fake.calls, callsBefore);
    expectPanel(overrideText, overrideIcon);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(startPage.count(), 0);
    EXPECT_FALSE(monitor.lastKnownOnline());

    // Switched off but not yet saved: the answer still equals the last known state.
    setIgnoreNetStatus(0);
    fake.state = offline;
    // The monitor still shows the override: this tick did not switch it off.
    monitor.tick();
    expectPanel(overrideText, overrideIcon);

    // The save reads the setting again; the override is gone and the offline state is shown.
    monitor.optionsSaved();
    expectPanel(offlineText, offlineIcon);
    EXPECT_FALSE(monitor.lastKnownOnline());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(startPage.count(), 0);
}

TEST_F(ConnectionMonitorTest, OverrideSwitchedOffWhileOnlineShowsOnlineAndTheStartPage)
{
    setIgnoreNetStatus(1);
    fake.state = online;
    monitor.tick();
    expectPanel(overrideText, overrideIcon);

    // Saving with the override still on keeps it on display.
    monitor.optionsSaved();
    expectPanel(overrideText, overrideIcon);
    EXPECT_EQ(startPage.count(), 0);

    // A deleted value counts as off, just like 0.
    store.DeleteValue(context.hive, context.rootKey, QStringLiteral("Ignore Net Status"));
    monitor.optionsSaved();
    expectPanel(onlineText, onlineIcon);
    EXPECT_TRUE(monitor.lastKnownOnline());
    // Going from the override to online on a save raises the start page, as a first online tick
    // would.
    EXPECT_EQ(startPage.count(), 1);
}

TEST_F(ConnectionMonitorTest, OptionsSavedRefreshesAnUnchangedState)
{
    fake.state = online;
    monitor.tick();
    fake.state = lan;
    monitor.tick();
    expectPanel(onlineText, onlineIcon);
    EXPECT_EQ(changed.count(), 1);

    // Same online answer, but saving brings the LAN text up to date without a second start page.
    monitor.optionsSaved();
    // The online answer did not change, yet the save rewrote the text from the online text to the
    // LAN text.
    expectPanel(lanText, onlineIcon);
    EXPECT_TRUE(monitor.lastKnownOnline());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(startPage.count(), 1);

    // A save that finds the panel already right signals nothing.
    monitor.optionsSaved();
    EXPECT_EQ(changed.count(), 2);

    fake.state = offline;
    // A save also takes a new answer: going offline here changes the panel without any tick.
    monitor.optionsSaved();
    expectPanel(offlineText, offlineIcon);
    monitor.optionsSaved();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(startPage.count(), 1);
}

} // namespace
