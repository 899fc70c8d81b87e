/*
 * Reads and writes the global on/off options and a few numeric settings under the root key of the
 * active hive, and resolves the per-subscription values that defer to them. A static table ties
 * each Option to its check box index, stored value name, caption and default test, and value, isOn
 * and setOn look an option up there. Options keeps only references to the store and the context,
 * so the store and context must outlive it. It reads at each call and sees a hive changed by
 * switchHive at once. The free functions build short-lived Options objects when a subscription's
 * stored 2 needs the global default.
 */
#include "core/options.h"

#include "core/number_helpers.h"
#include "core/subscription_store.h"

namespace brindle {
namespace {

// Upper bound of one day in minutes, shared by the global default interval and each subscription's
// own interval.
constexpr qint32 maxCheckIntervalMinutes = 1440;

QString defaultCheckIntervalName()
{
    return QStringLiteral("Default Check Interval Minutes");
}

QString multiUserName()
{
    return QStringLiteral("Multi User");
}

QString downloadsAtOnceName()
{
    return QStringLiteral("Downloads At Once");
}

QString showWebPicturesName()
{
    return QStringLiteral("Show Web Pictures");
}

// Applies one reader's test to a stored number: 2 passes NonZero and GreaterThanZero but not
// EqualToOne, and -1 passes only NonZero; a value outside the enum fails.
bool passes(qint32 number, OptionTest test)
{
    switch (test) {
    case OptionTest::NonZero:
        return number != 0;
    case OptionTest::EqualToOne:
        return number == 1;
    case OptionTest::GreaterThanZero:
        return number > 0;
    }
    return false;
}

} // namespace

// Built once on first call; its entries follow the Option enum's order, so position, enum value
// and index agree.
const std::array<OptionDefinition, optionCount> &optionDefinitions()
{
    using T = OptionTest;
    // The captions are the texts of the options dialog's check boxes, in their order.
    static const std::array<OptionDefinition, optionCount> definitions = {{
        // No store value: ticked when the autostart entry holds exactly this program's command.
        {Option::RunAtStartup, 0, QString(),
         QStringLiteral("Run Brindle when the desktop session starts"), T::NonZero},
        {Option::AutoMinimise, 1, QStringLiteral("Auto Minimise"),
         QStringLiteral("Auto minimise at start up"), T::NonZero},
        {Option::CloseToTray, 2, QStringLiteral("Close To Tray"),
         QStringLiteral("Close/Minimise to system tray"), T::NonZero},
        {Option::CheckAtStartup, 3, QStringLiteral("Check At Startup"),
         QStringLiteral("Check for new items at start up"), T::EqualToOne},
        {Option::MultiUser, 4, multiUserName(), QStringLiteral("Multi-User system"), T::NonZero},
        {Option::DisableErrorAlert, 5, QStringLiteral("Disable Error Alert"),
         QStringLiteral("Disable failed download popup alert's"), T::NonZero},
        {Option::SortGroups, 6, QStringLiteral("Sort Groups"),
         QStringLiteral("Sort Group list (A -> Z)"), T::NonZero},
        {Option::ShowWebProgress, 7, QStringLiteral("Show Web Progress"),
         QStringLiteral("Show browser progress"), T::NonZero},
        {Option::ShowDownloadProgress, 8, QStringLiteral("Show Download Progress"),
         QStringLiteral("Show news list download progress"), T::NonZero},
        {Option::ShowActivityLog, 9, QStringLiteral("Show Activity Log"),
         QStringLiteral("Show activity log"), T::NonZero},
        {Option::AutoExpandNew, 10, QStringLiteral("Auto Expand New"),
         QStringLiteral("Auto expand sites with NEW items"), T::EqualToOne},
        {Option::ShowAlert, 11, QStringLiteral("Show Alert"),
         QStringLiteral("Popup alerts ONLY when hidden/minimised"), T::EqualToOne},
        {Option::ColouredTitles, 12, QStringLiteral("Coloured Titles"),
         QStringLiteral("Change site name background colour"), T::NonZero},
        {Option::ShortNewMessage, 13, QStringLiteral("Short New Message"),
         QStringLiteral("Only show NEW item total in site title"), T::NonZero},
        {Option::PreserveNewStatus, 14, QStringLiteral("Preserve new status"),
         QStringLiteral("Preserve NEW status when closing"), T::NonZero},
        // The status bar tests it non-zero, the start page equal to 1 (isOn with a test).
        {Option::IgnoreNetStatus, 15, QStringLiteral("Ignore Net Status"),
         QStringLiteral("Ignore net connection status"), T::NonZero},
        // The item page tests it non-zero, the link label greater than 0 (isOn with a test).
        {Option::DefaultExternalBrowser, 16, QStringLiteral("Default External Browser"),
         QStringLiteral("Open news item in registered external browser"), T::NonZero},
        {Option::DefaultAutoDisplay, 17, QStringLiteral("Default Auto Display"),
         QStringLiteral("Auto display news item"), T::NonZero},
        {Option::NewInGroup, 18, QStringLiteral("New In Group"),
         QStringLiteral("Display NEW item count in Group title"), T::NonZero},
        {Option::ExpandNewGroup, 19, QStringLiteral("Expand New Group"),
         QStringLiteral("Auto Expand Groups with NEW items"), T::EqualToOne},
        {Option::DefaultDailyCcCheck, 20, QStringLiteral("Default Daily CC Check"),
         QStringLiteral("Check for Custom Content once daily"), T::GreaterThanZero},
    }};
    return definitions;
}

const OptionDefinition &optionDefinition(Option option)
{
    // Indexes by the enum's underlying value, so a table or enum in a different order would hand
    // back the wrong definition.
    return optionDefinitions()[static_cast<std::size_t>(option)];
}

Options::Options(SettingsStore &store, const AppContext &context)
    : m_store(store), m_context(context)
{}

qint32 Options::value(Option option) const
{
    // The start-with-the-session entry is a file, not a store value: Autostart answers for it.
    if (option == Option::RunAtStartup)
        return 0;
    // "Multi User" picks the active hive, so it always lives in the local-machine hive.
    const Hive hive = option == Option::MultiUser ? Hive::LocalMachine : m_context.hive;
    return m_store.GetValue(hive, m_context.rootKey, optionDefinition(option).valueName).toNumber();
}

bool Options::isOn(Option option) const
{
    return isOn(option, optionDefinition(option).test);
}

bool Options::isOn(Option option, OptionTest test) const
{
    if (option == Option::RunAtStartup)
        return false; // see value()
    // Read the way start-up reads it, so that the box and the active hive always agree.
    if (option == Option::MultiUser && test == OptionTest::NonZero)
        return readMultiUser(m_store, m_context);
    // Every other option, and Multi User under a test other than NonZero, is read as a number
    // through value(): a missing value counts as 0 and so fails each test.
    return passes(value(option), test);
}

qint32 Options::defaultCheckIntervalMinutes() const
{
    const qint32 stored =
        m_store.GetValue(m_context.hive, m_context.rootKey, defaultCheckIntervalName()).toNumber();
    // A negative or missing value becomes 0, which switches automatic updates off; 2000 becomes
    // 1440.
    return Clamp(stored, 0, maxCheckIntervalMinutes);
}

qint32 Options::downloadsAtOnce() const
{
    const qint32 stored =
        m_store.GetValue(m_context.hive, m_context.rootKey, downloadsAtOnceName()).toNumber();
    // A missing value reads 0, which the lower limit raises to 1; 12 becomes 8.
    return Clamp(stored, 1, maxDownloadsAtOnce);
}

void Options::setDownloadsAtOnce(qint32 count)
{
    // Clamped before it is written, so 0 is stored as 1 and 20 as 8; reading clamps again anyway.
    m_store.SetValue(m_context.hive, m_context.rootKey, downloadsAtOnceName(),
                     Clamp(count, 1, maxDownloadsAtOnce), TypeNumber);
}

void Options::setOn(Option option, bool on)
{
    if (option == Option::RunAtStartup)
        return; // written by Autostart::apply
    // Written to the same hive that value() reads, so Multi User stays in the local-machine hive
    // whichever hive is active.
    const Hive hive = option == Option::MultiUser ? Hive::LocalMachine : m_context.hive;
    m_store.SetValue(hive, m_context.rootKey, optionDefinition(option).valueName, on ? 1 : 0,
                     TypeNumber);
}

void Options::setDefaultCheckIntervalMinutes(qint32 minutes)
{
    m_store.SetValue(m_context.hive, m_context.rootKey, defaultCheckIntervalName(),
                     Clamp(minutes, 0, maxCheckIntervalMinutes), TypeNumber);
}

bool Options::showsWebPictures() const
{
    const StoreValue stored =
        m_store.GetValue(m_context.hive, m_context.rootKey, showWebPicturesName());
    // Only a stored value can turn pictures off: missing means on, 0 means off, and any other
    // number means on.
    return stored.isMissing() || stored.toNumber() != 0;
}

void Options::setShowWebPictures(bool on)
{
    m_store.SetValue(m_context.hive, m_context.rootKey, showWebPicturesName(), on ? 1 : 0,
                     TypeNumber);
}

ThreeState readSubscriptionSwitch(SettingsStore &store, const AppContext &context,
                                  const QString &siteId, SubscriptionSwitch which)
{
    QString valueName;
    Option fallback = Option::DefaultExternalBrowser;
    // Each case pairs the subscription's value name with the global option it defers to.
    switch (which) {
    case SubscriptionSwitch::ExternalBrowser:
        valueName = QStringLiteral("External Browser");
        fallback = Option::DefaultExternalBrowser;
        break;
    case SubscriptionSwitch::AutoDisplay:
        valueName = QStringLiteral("Auto Display");
        fallback = Option::DefaultAutoDisplay;
        break;
    case SubscriptionSwitch::DailyCcCheck:
        valueName = QStringLiteral("Daily CC Check");
        fallback = Option::DefaultDailyCcCheck;
        break;
    }

    ThreeState state;
    // Read from the subscription's own key in the active hive; a missing value reads 0, which
    // means off and is not deferred.
    state.own =
        store.GetValue(context.hive, SubscriptionStore(store, context).siteKey(siteId), valueName)
            .toNumber();
    // Only 2 defers, and effective then takes the global option's raw number rather than a test
    // result, so the caller applies its own test. Example: own 2 with Default Daily CC Check
    // stored as 1 gives effective 1, while own 1 gives 1 whatever the global holds.
    state.effective = state.own == 2 ? Options(store, context).value(fallback) : state.own;
    return state;
}

CheckInterval subscriptionCheckInterval(SettingsStore &store, const AppContext &context,
                                        const QString &siteId)
{
    const QString key = SubscriptionStore(store, context).siteKey(siteId);
    const qint32 enabled =
        store.GetValue(context.hive, key, QStringLiteral("Check Interval Enabled")).toNumber();

    CheckInterval interval;
    if (enabled == 2) {
        // The program's default; 0 there switches automatic updates off.
        interval.minutes = Options(store, context).defaultCheckIntervalMinutes();
        // Active only for a positive default: 30 gives 30 minutes and active, while 0 gives 0
        // minutes and inactive.
        interval.active = interval.minutes > 0;
    } else {
        // Its own interval, never below one minute.
        const qint32 own =
            store.GetValue(context.hive, key, QStringLiteral("Check Interval Minutes")).toNumber();
        // A missing or negative own interval reads as 1 minute, and 3000 reads as 1440.
        interval.minutes = Clamp(own, 1, maxCheckIntervalMinutes);
        // Any non-zero value other than 2 turns it on, so 1 and -1 both count; 0 keeps the clamped
        // minutes but leaves it inactive.
        interval.active = enabled != 0;
    }
    return interval;
}

bool readMultiUser(SettingsStore &store, const AppContext &context)
{
    // Ignores context.hive and always reads the local-machine hive; toBool decides here, not the
    // option's NonZero test.
    return store.GetValue(Hive::LocalMachine, context.rootKey, multiUserName()).toBool();
}

void switchHive(AppContext &context, SettingsStore &store, Hive hive)
{
    // Changed first, through the reference that Options objects also hold, so they read and write
    // the new hive from their next call.
    context.hive = hive;
    // The root key is created in both hives because Multi User always lives in the local-machine
    // hive while the other options follow the active one. The CreateKey results are not checked.
    store.CreateKey(Hive::CurrentUser, context.rootKey);
    store.CreateKey(Hive::LocalMachine, context.rootKey);
    // Only the new hive gets the subscription and group keys; the old hive's keys and values stay
    // where they are.
    store.CreateKey(hive, context.subscriptionsKey);
    store.CreateKey(hive, context.groupsKey);
}

} // namespace brindle
