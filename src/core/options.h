#pragma once

#include "core/app_context.h"
#include "core/settings_store.h"

#include <QString>

#include <array>

namespace brindle {

// How a reader tests an on/off option.
enum class OptionTest
{
    NonZero,
    EqualToOne,
    GreaterThanZero
};

// The on/off options in the order of the options dialog's check boxes (index 0 to 20).
enum class Option
{
    RunAtStartup, // not a store value: the session's autostart entry
    AutoMinimise,
    CloseToTray,
    CheckAtStartup,
    MultiUser,
    DisableErrorAlert,
    SortGroups,
    ShowWebProgress,
    ShowDownloadProgress,
    ShowActivityLog,
    AutoExpandNew,
    ShowAlert,
    ColouredTitles,
    ShortNewMessage,
    PreserveNewStatus,
    IgnoreNetStatus,
    DefaultExternalBrowser,
    DefaultAutoDisplay,
    NewInGroup,
    ExpandNewGroup,
    DefaultDailyCcCheck,
};

struct OptionDefinition
{
    Option option;
    int index;         // of the check box
    QString valueName; // "" for RunAtStartup
    QString caption;   // of the check box
    OptionTest test;   // how readers test it
};

constexpr int optionCount = 21;
constexpr qint32 maxDownloadsAtOnce = 8;
const std::array<OptionDefinition, optionCount> &optionDefinitions();
const OptionDefinition &optionDefinition(Option option);

// The global options under the root key of the active hive, read at the moment of use.
class Options
{
public:
    Options(SettingsStore &store, const AppContext &context);

    // The stored number (0 when missing).
    qint32 value(Option option) const;
    // On by the option's own test; "Multi User" is read from the local-machine hive.
    bool isOn(Option option) const;
    // On by a given test, for an option that readers test in two ways.
    bool isOn(Option option, OptionTest test) const;
    // "Default Check Interval Minutes" clamped to 0..1440.
    qint32 defaultCheckIntervalMinutes() const;

    // "Downloads At Once": how many downloads the queue runs at the same time, 1..8 (1 when
    // missing).
    qint32 downloadsAtOnce() const;

    // Writers (the options dialog): 0 or 1; the interval clamped to 0..1440, the downloads to
    // 1..8.
    void setOn(Option option, bool on);
    void setDefaultCheckIntervalMinutes(qint32 minutes);
    void setDownloadsAtOnce(qint32 count);

    // "Show pictures from the web" on feed pages (the menu bar's checkable entry): on unless
    // stored as 0, since a post's pictures are what readers expect to see.
    bool showsWebPictures() const;
    void setShowWebPictures(bool on);

private:
    SettingsStore &m_store;
    const AppContext &m_context;
};

// The per-subscription values that hold 0 (off), 1 (on) or 2 (use the global default).
enum class SubscriptionSwitch
{
    ExternalBrowser,
    AutoDisplay,
    DailyCcCheck
};

// The raw three-state value and the global value it defers to when it is 2; resolved by the
// reader's own test.
struct ThreeState
{
    qint32 own = 0;       // the subscription's value
    qint32 effective = 0; // own, or the global option's number when own is 2
};
ThreeState readSubscriptionSwitch(SettingsStore &store, const AppContext &context,
                                  const QString &siteId, SubscriptionSwitch which);

// Whether a subscription updates by itself, and every how many minutes.
struct CheckInterval
{
    bool active = false;
    qint32 minutes = 0;
};
CheckInterval subscriptionCheckInterval(SettingsStore &store, const AppContext &context,
                                        const QString &siteId);

// "Multi User" of the local-machine hive, and the active hive it selects.
bool readMultiUser(SettingsStore &store, const AppContext &context);
// Makes hive the active one: creates the root key in both hives and the subscription and group
// keys in the new one. Nothing is copied between hives.
void switchHive(AppContext &context, SettingsStore &store, Hive hive);

} // namespace brindle
