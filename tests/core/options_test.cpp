/*
 * Exercises Options and the free functions that read settings through a SettingsStore and the
 * AppContext that fillAppContext builds. The fixture starts from two in-memory stores, creates the
 * test subscription's key in the active hive, and writes raw numbers under the root or
 * subscription key, so each test can check how those values are read back. The tests cover the
 * option table's order and names, each option's on-test, clamping of the default check interval,
 * and which hive setters and readers use. They also cover the per-subscription three-state
 * switches, the check interval, and moving between hives with switchHive.
 */
#include "core/options.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace brindle;

namespace {

const QString siteId = QStringLiteral("1A2B3C4D");

// A fresh store in memory with its context filled, as on a first start.
class OptionsTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so home exists before fillAppContext receives its
    // path, even though it is not named in this list.
    OptionsTest()
        : store(SettingsStore::inMemory(), SettingsStore::inMemory()),
          context(fillAppContext(store, home.path()))
    {
        // Only the subscription key is made; its values stay absent, so every read starts from
        // missing.
        store.CreateKey(context.hive, subscriptionKey());
    }

    QString subscriptionKey() const { return context.subscriptionsKey + u'\\' + siteId; }

    // Writes a number by hand, the way a user editing the store would.
    void setRoot(Hive hive, const QString &name, qint32 number)
    {
        // Always written as a number, so Options sees a number unless a test writes text itself.
        store.SetValue(hive, context.rootKey, name, number, TypeNumber);
    }
    // An empty optional deletes the value, giving the missing case that the tests expect to read
    // like 0.
    void setSubscription(const QString &name, std::optional<qint32> number)
    {
        if (number)
            store.SetValue(context.hive, subscriptionKey(), name, *number, TypeNumber);
        else
            store.DeleteValue(context.hive, subscriptionKey(), name);
    }
    StoreValue rootValue(Hive hive, const QString &name)
    {
        return store.GetValue(hive, context.rootKey, name);
    }

    bool keyExists(Hive hive, const QString &key)
    {
        // A key exists when a value can be written under it.
        store.SetValue(hive, key, QStringLiteral("probe"), 1, TypeNumber);
        // The probe is deleted again, so checking a key leaves no value behind.
        const bool exists = !store.GetValue(hive, key, QStringLiteral("probe")).isMissing();
        store.DeleteValue(hive, key, QStringLiteral("probe"));
        return exists;
    }

    QTemporaryDir home;
    SettingsStore store;
    AppContext context;
};

} // namespace

TEST(OptionDefinitions, OrderedByCheckBoxIndexWithDistinctNames)
{
    // Names are lower-cased, so two names differing only in case would shrink the set below
    // optionCount.
    QSet<QString> names;
    for (int i = 0; i < optionCount; ++i) {
        SCOPED_TRACE(i);
        // Entry i must sit at position i and carry index i and option value i, and
        // optionDefinition must hand back this same object, as the address comparison shows.
        const OptionDefinition &definition = optionDefinitions()[static_cast<std::size_t>(i)];
        EXPECT_EQ(definition.index, i);
        EXPECT_EQ(static_cast<int>(definition.option), i);
        EXPECT_EQ(&optionDefinition(definition.option), &definition);
        EXPECT_FALSE(definition.caption.isEmpty());
        // Only the autostart entry has no store value.
        EXPECT_EQ(definition.valueName.isEmpty(), definition.option == Option::RunAtStartup);
        names.insert(definition.valueName.toLower());
    }
    EXPECT_EQ(names.size(), optionCount);
}

TEST_F(OptionsTest, FreshStoreHasEveryOptionOffAndNoDefaultInterval)
{
    // With nothing written, every value reads 0, so no option is on whatever its test.
    const Options options(store, context);
    for (const OptionDefinition &definition : optionDefinitions()) {
        SCOPED_TRACE(definition.index);
        EXPECT_EQ(options.value(definition.option), 0);
        EXPECT_FALSE(options.isOn(definition.option));
    }
    EXPECT_EQ(options.defaultCheckIntervalMinutes(), 0);
    EXPECT_FALSE(readMultiUser(store, context));
}

// Each value is written by hand under its stored name and read through the option's own test:
// the "equal to 1" options holding 2 stay off, the "greater than 0" one holding -1 stays off.
TEST_F(OptionsTest, EachOptionReadsItsValueByItsTest)
{
    struct Case
    {
        Option option;
        const char16_t *name;
        qint32 stored;
        bool on;
    };
    const Case cases[] = {
        {Option::AutoMinimise, u"Auto Minimise", 2, true},
        {Option::CloseToTray, u"Close To Tray", 2, true},
        {Option::CheckAtStartup, u"Check At Startup", 2, false},
        {Option::CheckAtStartup, u"Check At Startup", 1, true},
        {Option::MultiUser, u"Multi User", 2, true},
        {Option::DisableErrorAlert, u"Disable Error Alert", 2, true},
        {Option::SortGroups, u"Sort Groups", 2, true},
        {Option::ShowWebProgress, u"Show Web Progress", 2, true},
        {Option::ShowDownloadProgress, u"Show Download Progress", 2, true},
        {Option::ShowActivityLog, u"Show Activity Log", 2, true},
        {Option::AutoExpandNew, u"Auto Expand New", 2, false},
        {Option::AutoExpandNew, u"Auto Expand New", 1, true},
        {Option::ShowAlert, u"Show Alert", 2, false},
        {Option::ShowAlert, u"Show Alert", 1, true},
        {Option::ColouredTitles, u"Coloured Titles", 2, true},
        {Option::ShortNewMessage, u"Short New Message", 2, true},
        {Option::PreserveNewStatus, u"Preserve new status", 2, true},
        {Option::IgnoreNetStatus, u"Ignore Net Status", 2, true},
        {Option::DefaultExternalBrowser, u"Default External Browser", -1, true},
        {Option::DefaultAutoDisplay, u"Default Auto Display", 2, true},
        {Option::NewInGroup, u"New In Group", 2, true},
        {Option::ExpandNewGroup, u"Expand New Group", 2, false},
        {Option::ExpandNewGroup, u"Expand New Group", 1, true},
        {Option::DefaultDailyCcCheck, u"Default Daily CC Check", -1, false},
        {Option::DefaultDailyCcCheck, u"Default Daily CC Check", 2, true},
    };
    const Options options(store, context);
    for (const Case &c : cases) {
        // The name comes from this table, so if it differs from the definition's stored name the
        // option reads 0 and the value check fails.
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString() + " = " + std::to_string(c.stored));
        setRoot(context.hive, name, c.stored);
        // value returns the raw stored number whatever the test, so 2 reads as 2 even where isOn
        // says off.
        EXPECT_EQ(options.value(c.option), c.stored);
        EXPECT_EQ(options.isOn(c.option), c.on);
        // Writing 0 back resets the option, so cases do not see each other's values.
        setRoot(context.hive, name, 0);
        EXPECT_FALSE(options.isOn(c.option));
    }
}

TEST_F(OptionsTest, OptionsReadTwoWaysFollowTheGivenTest)
{
    const Options options(store, context);
    setRoot(context.hive, QStringLiteral("Ignore Net Status"), 2);
    // A test passed explicitly replaces the option's own: 2 is on by NonZero and off by
    // EqualToOne.
    EXPECT_TRUE(options.isOn(Option::IgnoreNetStatus, OptionTest::NonZero));
    EXPECT_FALSE(options.isOn(Option::IgnoreNetStatus, OptionTest::EqualToOne));

    setRoot(context.hive, QStringLiteral("Default External Browser"), -1);
    EXPECT_TRUE(options.isOn(Option::DefaultExternalBrowser, OptionTest::NonZero));
    // -1 is where NonZero and GreaterThanZero disagree.
    EXPECT_FALSE(options.isOn(Option::DefaultExternalBrowser, OptionTest::GreaterThanZero));
}

TEST_F(OptionsTest, DefaultIntervalIsClampedOnReadAndWrite)
{
    const QString name = QStringLiteral("Default Check Interval Minutes");
    Options options(store, context);
    struct Case
    {
        qint32 minutes;
        qint32 expected;
    };
    // Reads clamp into 0 to 1440: 1441 and 5000 become 1440, and -5 becomes 0 rather than a
    // negative interval.
    for (const Case &c : {Case{0, 0}, Case{1, 1}, Case{90, 90}, Case{1440, 1440}, Case{1441, 1440},
                          Case{5000, 1440}, Case{-5, 0}}) {
        SCOPED_TRACE(c.minutes);
        setRoot(context.hive, name, c.minutes);
        EXPECT_EQ(options.defaultCheckIntervalMinutes(), c.expected);

        // 7 is written first so the setter must overwrite it, showing the stored value is the
        // clamped one; setting 5000 stores 1440.
        setRoot(context.hive, name, 7);
        options.setDefaultCheckIntervalMinutes(c.minutes);
        EXPECT_EQ(rootValue(context.hive, name), StoreValue::fromNumber(c.expected));
    }
    // A number kept as text by hand reads as that number.
    store.SetValue(context.hive, context.rootKey, name, QStringLiteral("3000"), TypeString);
    // Text is clamped just like a number, so 3000 gives 1440.
    EXPECT_EQ(options.defaultCheckIntervalMinutes(), 1440);
}

TEST_F(OptionsTest, SettersWriteNumbersIntoTheRightHive)
{
    // The switch happens before Options is built, so every setter below writes to the current
    // user's hive.
    switchHive(context, store, Hive::CurrentUser);
    Options options(store, context);

    options.setOn(Option::CloseToTray, true);
    options.setOn(Option::ShowAlert, true);
    // Turning an option off stores 0 rather than deleting it, so Show Alert reads back as the
    // number 0.
    options.setOn(Option::ShowAlert, false);
    options.setOn(Option::MultiUser, true);
    options.setDefaultCheckIntervalMinutes(30);

    const QString closeToTray = QStringLiteral("Close To Tray");
    EXPECT_EQ(rootValue(Hive::CurrentUser, closeToTray), StoreValue::fromNumber(1));
    EXPECT_EQ(rootValue(Hive::CurrentUser, QStringLiteral("Show Alert")),
              StoreValue::fromNumber(0));
    EXPECT_TRUE(rootValue(Hive::LocalMachine, closeToTray).isMissing());
    // "Multi User" lives only in the local-machine hive, whichever hive is active.
    EXPECT_EQ(rootValue(Hive::LocalMachine, QStringLiteral("Multi User")),
              StoreValue::fromNumber(1));
    EXPECT_TRUE(rootValue(Hive::CurrentUser, QStringLiteral("Multi User")).isMissing());
    EXPECT_EQ(rootValue(Hive::CurrentUser, QStringLiteral("Default Check Interval Minutes")),
              StoreValue::fromNumber(30));
}

TEST_F(OptionsTest, WebPicturesAreShownUnlessSwitchedOff)
{
    Options options(store, context);
    EXPECT_TRUE(options.showsWebPictures()); // a fresh store
    options.setShowWebPictures(false);
    // Off is stored as 0, yet a fresh store with the value missing still shows pictures, so for
    // this option missing and 0 differ.
    EXPECT_EQ(rootValue(context.hive, QStringLiteral("Show Web Pictures")),
              StoreValue::fromNumber(0));
    EXPECT_FALSE(options.showsWebPictures());
    options.setShowWebPictures(true);
    EXPECT_TRUE(options.showsWebPictures());
}

TEST_F(OptionsTest, MultiUserIsReadFromTheLocalMachineHiveOnly)
{
    const QString name = QStringLiteral("Multi User");
    switchHive(context, store, Hive::CurrentUser);
    const Options options(store, context);

    // A 1 in the current user's hive is ignored: readMultiUser and Options both say off, and the
    // value reads 0.
    setRoot(Hive::CurrentUser, name, 1);
    EXPECT_FALSE(readMultiUser(store, context));
    EXPECT_FALSE(options.isOn(Option::MultiUser));
    EXPECT_EQ(options.value(Option::MultiUser), 0);

    // With the local-machine value at 1 and the current user's at 0, both report on and the value
    // reads 1.
    setRoot(Hive::LocalMachine, name, 1);
    setRoot(Hive::CurrentUser, name, 0);
    EXPECT_TRUE(readMultiUser(store, context));
    EXPECT_TRUE(options.isOn(Option::MultiUser));
    EXPECT_EQ(options.value(Option::MultiUser), 1);

    // The start-up selection agrees with it, also for a flag kept as text by hand.
    EXPECT_EQ(fillAppContext(store, home.path()).hive, Hive::CurrentUser);
    // The text True counts as on for fillAppContext, readMultiUser and isOn alike.
    store.SetValue(Hive::LocalMachine, context.rootKey, name, QStringLiteral("True"), TypeString);
    EXPECT_EQ(fillAppContext(store, home.path()).hive, Hive::CurrentUser);
    EXPECT_TRUE(readMultiUser(store, context));
    EXPECT_TRUE(options.isOn(Option::MultiUser));
}

// A value of 2 under the subscription defers to its global default; each switch must reach its
// own default, so the two other defaults are always set the other way.
TEST_F(OptionsTest, SubscriptionSwitchesDeferToTheirDefaultOnTwo)
{
    struct Switch
    {
        SubscriptionSwitch which;
        const char16_t *own;
        const char16_t *global;
    };
    const Switch switches[] = {
        {SubscriptionSwitch::ExternalBrowser, u"External Browser", u"Default External Browser"},
        {SubscriptionSwitch::AutoDisplay, u"Auto Display", u"Default Auto Display"},
        {SubscriptionSwitch::DailyCcCheck, u"Daily CC Check", u"Default Daily CC Check"},
    };
    struct Case
    {
        std::optional<qint32> own;
        qint32 global;
        qint32 expectedOwn;
        qint32 expectedEffective;
    };
    // Each row gives own value, default, expected own and expected effective. A missing own value
    // reads 0, and 0 or 1 is used as it stands whatever the default. An own value of 2 is kept as
    // own while effective takes the default, so {2, 1} gives 1 and {2, 0} gives 0.
    const Case cases[] = {
        {std::nullopt, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}, {2, 1, 2, 1}, {2, 0, 2, 0},
    };
    for (const Switch &s : switches) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QString::fromUtf16(s.own).toStdString() + " = " +
                         (c.own ? std::to_string(*c.own) : "missing") +
                         ", default = " + std::to_string(c.global));
            // Setting all three defaults to the opposite value and then overwriting one is how
            // only the switch under test receives c.global.
            for (const Switch &other : switches)
                setRoot(context.hive, QString::fromUtf16(other.global), 1 - c.global);
            setRoot(context.hive, QString::fromUtf16(s.global), c.global);
            setSubscription(QString::fromUtf16(s.own), c.own);

            const ThreeState state = readSubscriptionSwitch(store, context, siteId, s.which);
            EXPECT_EQ(state.own, c.expectedOwn);
            EXPECT_EQ(state.effective, c.expectedEffective);
            // Deleting the own value keeps it from carrying into the next case or switch.
            setSubscription(QString::fromUtf16(s.own), std::nullopt);
        }
    }
}

TEST_F(OptionsTest, SubscriptionIntervalRules)
{
    struct Case
    {
        const char *what;
        std::optional<qint32> enabled;
        std::optional<qint32> ownMinutes;
        qint32 defaultMinutes;
        bool active;
        qint32 minutes;
    };
    // Enabled 2 uses the default minutes, clamped to 1440 and inactive at 0 or below. Enabled 1,
    // or any other non-zero value, uses the subscription's own minutes, raised to at least 1 and
    // cut to 1440. Enabled 0 or missing is inactive, yet still reports the own minutes, 90 for off
    // and 1 when never set.
    const Case cases[] = {
        {"default, disabled by 0", 2, 90, 0, false, 0},
        {"default interval", 2, 90, 30, true, 30},
        {"default beyond a day", 2, 90, 5000, true, 1440},
        {"default negative", 2, 90, -10, false, 0},
        {"own interval", 1, 90, 30, true, 90},
        {"own interval missing", 1, std::nullopt, 30, true, 1},
        {"own interval 0", 1, 0, 30, true, 1},
        {"own interval beyond a day", 1, 9999, 30, true, 1440},
        {"off", 0, 90, 30, false, 90},
        {"never set", std::nullopt, std::nullopt, 30, false, 1},
        {"other non-zero", 3, 15, 30, true, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setSubscription(QStringLiteral("Check Interval Enabled"), c.enabled);
        setSubscription(QStringLiteral("Check Interval Minutes"), c.ownMinutes);
        // All three values are rewritten each case, the subscription ones deleted when absent, so
        // no case depends on the previous one.
        setRoot(context.hive, QStringLiteral("Default Check Interval Minutes"), c.defaultMinutes);

        const CheckInterval interval = subscriptionCheckInterval(store, context, siteId);
        EXPECT_EQ(interval.active, c.active);
        EXPECT_EQ(interval.minutes, c.minutes);
    }
}

TEST_F(OptionsTest, SwitchingHivesShowsEachHivesOwnData)
{
    const Options options(store, context); // reads whatever hive is active at the time
    // These temporaries write at once into the active local-machine hive; the long-lived options
    // object then reads them back after the hive changes.
    Options(store, context).setOn(Option::SortGroups, true);
    Options(store, context).setDefaultCheckIntervalMinutes(60);
    setSubscription(QStringLiteral("Check Interval Enabled"), 2);

    // A user who never used the program: empty keys, every option off.
    EXPECT_FALSE(keyExists(Hive::CurrentUser, context.subscriptionsKey));
    // switchHive makes the root, subscriptions and groups keys in the new hive and leaves the
    // local-machine root in place, but makes no key for the single subscription, so its interval
    // reads inactive.
    switchHive(context, store, Hive::CurrentUser);
    EXPECT_EQ(context.hive, Hive::CurrentUser);
    EXPECT_TRUE(keyExists(Hive::CurrentUser, context.rootKey));
    EXPECT_TRUE(keyExists(Hive::CurrentUser, context.subscriptionsKey));
    EXPECT_TRUE(keyExists(Hive::CurrentUser, context.groupsKey));
    EXPECT_TRUE(keyExists(Hive::LocalMachine, context.rootKey));
    // The same options object now reads the current user's hive, where SortGroups and the interval
    // are unset.
    EXPECT_FALSE(options.isOn(Option::SortGroups));
    EXPECT_EQ(options.defaultCheckIntervalMinutes(), 0);
    EXPECT_FALSE(keyExists(Hive::CurrentUser, subscriptionKey()));
    EXPECT_FALSE(subscriptionCheckInterval(store, context, siteId).active);

    Options(store, context).setOn(Option::CloseToTray, true);

    // Back to single user: the machine's data is untouched, the user's stays for next time.
    switchHive(context, store, Hive::LocalMachine);
    // After switching back, the machine's values return, and the CloseToTray written while the
    // user's hive was active does not show here.
    EXPECT_TRUE(options.isOn(Option::SortGroups));
    EXPECT_FALSE(options.isOn(Option::CloseToTray));
    EXPECT_EQ(options.defaultCheckIntervalMinutes(), 60);
    const CheckInterval interval = subscriptionCheckInterval(store, context, siteId);
    EXPECT_TRUE(interval.active);
    // Enabled 2 on the machine's subscription takes the machine default of 60.
    EXPECT_EQ(interval.minutes, 60);
    EXPECT_EQ(rootValue(Hive::CurrentUser, QStringLiteral("Close To Tray")),
              StoreValue::fromNumber(1));
}
