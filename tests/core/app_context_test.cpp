/*
 * Checks fillAppContext, which reads settings from a SettingsStore with two hives plus a data home
 * folder and returns an AppContext of names, keys, timings and folder paths. It creates the keys
 * and folders it needs along the way. Tests run against in-memory hives or against a file that is
 * not a database, and they probe whether a key exists through the store's value calls.
 */
#include "core/app_context.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/scoped_env.h"

using namespace brindle;

using brindle::test::ScopedEnv;

namespace {

// Deletes the probe value afterwards, so repeated checks start from the same values.
bool keyExists(SettingsStore &store, Hive hive, const QString &key)
{
    // A key exists when a value can be written under it.
    store.SetValue(hive, key, QStringLiteral("probe"), 1, TypeNumber);
    const bool exists = !store.GetValue(hive, key, QStringLiteral("probe")).isMissing();
    store.DeleteValue(hive, key, QStringLiteral("probe"));
    return exists;
}

} // namespace

TEST(AppContext, VersionText)
{
    // The minor number is not padded. The build number is padded to four digits with zeros, and
    // longer build numbers are kept whole.
    EXPECT_EQ(makeVersionText(1, 1, 182), QStringLiteral("v1.1 build 0182"));
    EXPECT_EQ(makeVersionText(1, 1, 7), QStringLiteral("v1.1 build 0007"));
    EXPECT_EQ(makeVersionText(10, 0, 12345), QStringLiteral("v10.0 build 12345"));
}

TEST(AppContext, FirstRunCreatesKeysAndFolders)
{
    QTemporaryDir home;
    SettingsStore store(SettingsStore::inMemory(), SettingsStore::inMemory());
    const AppContext context = fillAppContext(store, home.path());

    EXPECT_EQ(context.programName, QStringLiteral("Brindle"));
    EXPECT_EQ(context.rootKey, QStringLiteral("Software\\Brindle"));
    EXPECT_EQ(context.subscriptionsKey, QStringLiteral("Software\\Brindle\\Subscriptions"));
    EXPECT_EQ(context.groupsKey, QStringLiteral("Software\\Brindle\\Groups"));
    EXPECT_EQ(context.hive, Hive::LocalMachine);
    // This is the identifier the CRC test expects for DEFAULT_SUBSCRIPTION.
    EXPECT_EQ(context.defaultGroupId, QStringLiteral("9215987X"));
    EXPECT_EQ(context.markers.veryNew, QStringLiteral("<VERY_NEW>"));
    EXPECT_EQ(context.downloadTickMs, 60000);
    EXPECT_EQ(context.alertSeconds, 20);
    // Three colour bytes of 200 each, packed with the first at the lowest byte.
    EXPECT_EQ(context.splitterDragColour, 200 + 200 * 256 + 200 * 65536);

    // The root key is made in both hives, but the subscription and group keys only in the chosen
    // hive.
    EXPECT_TRUE(keyExists(store, Hive::LocalMachine, context.rootKey));
    EXPECT_TRUE(keyExists(store, Hive::CurrentUser, context.rootKey));
    EXPECT_TRUE(keyExists(store, Hive::LocalMachine, context.subscriptionsKey));
    EXPECT_TRUE(keyExists(store, Hive::LocalMachine, context.groupsKey));
    EXPECT_FALSE(keyExists(store, Hive::CurrentUser, context.subscriptionsKey));

    EXPECT_EQ(context.customFolder, home.path() + QStringLiteral("/custom/"));
    for (const QString &folder :
         QStringList{context.customFolder, context.systemFolder,
                     context.systemFolder + QStringLiteral("Group Icons"),
                     context.systemFolder + QStringLiteral("Subscription Icons")})
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
}

TEST(AppContext, MultiUserIsReadFromTheMachineHiveOnly)
{
    QTemporaryDir home;
    SettingsStore store(SettingsStore::inMemory(), SettingsStore::inMemory());
    const QString root = QStringLiteral("Software\\Brindle");
    store.CreateKey(Hive::CurrentUser, root);
    store.SetValue(Hive::CurrentUser, root, QStringLiteral("Multi User"), 1, TypeNumber);
    // A Multi User value in the user hive alone does not change the hive.
    EXPECT_EQ(fillAppContext(store, home.path()).hive, Hive::LocalMachine);

    // Once the machine hive holds Multi User, the user hive is chosen, and its subscription key is
    // created on this second run.
    store.SetValue(Hive::LocalMachine, root, QStringLiteral("Multi User"), 1, TypeNumber);
    const AppContext context = fillAppContext(store, home.path());
    EXPECT_EQ(context.hive, Hive::CurrentUser);
    EXPECT_TRUE(keyExists(store, Hive::CurrentUser, context.subscriptionsKey));
}

TEST(AppContext, WebSpaceCanBeReplaced)
{
    QTemporaryDir home;
    SettingsStore store(SettingsStore::inMemory(), SettingsStore::inMemory());
    ScopedEnv env("BRINDLE_WEB_SPACE", "http://127.0.0.1:8080/brindle");
    const AppContext context = fillAppContext(store, home.path());
    // The environment value replaces the web space base, which gets a trailing slash; custom
    // content is that base plus custom/.
    EXPECT_EQ(context.webSpaceBase, QStringLiteral("http://127.0.0.1:8080/brindle/"));
    EXPECT_EQ(context.customContentBase, QStringLiteral("http://127.0.0.1:8080/brindle/custom/"));
}

TEST(AppContext, UnusableHivesStillStart)
{
    QTemporaryDir home;
    const QString notADatabase = home.filePath(QStringLiteral("machine.db"));
    QFile file(notADatabase);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    // Both hives point at a file of non-database bytes. fillAppContext must still return the
    // default machine hive and create the system folder.
    SettingsStore store(notADatabase, notADatabase);
    const AppContext context = fillAppContext(store, home.path());
    EXPECT_EQ(context.hive, Hive::LocalMachine);
    EXPECT_TRUE(QDir(context.systemFolder).exists());
}
