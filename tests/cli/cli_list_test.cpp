/*
 * Tests the list command. It seeds a store directly, calls cli::runList in-process, and checks
 * both the JSON tree it prints and the changes it writes back to the store. Further cases cover
 * homes and arguments it must refuse: a broken or missing hive, a file given as the home, and
 * extra or missing arguments. These are checked in-process and through the BRINDLE_CLI program,
 * where every refusal is status 2 with an empty output and a message.
 */
#include "cli/cli_commands.h"
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "platform/user_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

TEST(CliList, PrintsTheTreeAsStartUpBuildsIt)
{
    // The store is closed at the end of the inner block, so runList opens the files itself.
    QTemporaryDir home;
    {
        SettingsStore store(localMachineHiveFile(home.path()),
                            currentUserHiveFile(home.path(), platform::userName()));
        const AppContext context = fillAppContext(store, home.path());
        store.SetValue(context.hive, context.rootKey, u"Coloured Titles"_s, 1, TypeNumber);
        SubscriptionStore subscriptions(store, context);
        NewSubscription subscription;
        // Item keys are this id followed by the item number, as the check for 8F991B5A1 shows.
        subscription.siteId = u"8F991B5A"_s;
        subscription.groupId = context.defaultGroupId;
        // An accented letter and quotes, so the JSON output has to escape and encode the title.
        subscription.channel[ChannelDetails::Title] = u"Caf\u00e9 \"news\""_s;
        subscriptions.createSubscription(subscription);
        // The number of children follows this count: two items.
        subscriptions.setSiteNumber(u"8F991B5A"_s, u"Total Items"_s, 2);
        subscriptions.setItemValues(
            u"8F991B5A"_s, 1, {{u"Title"_s, u"\u65e5\u672c"_s}, {u"Tag"_s, u"<NEW><UNREAD>"_s}});
        subscriptions.setItemValues(u"8F991B5A"_s, 2, {{u"Title"_s, u"Second"_s}});
    }

    const cli::CommandResult result = cli::runList(home.path(), {});
    ASSERT_EQ(result.status, 0) << result.error.toStdString();
    EXPECT_TRUE(result.out.endsWith("]\n"));
    // A prefix on the raw text checks key order and spacing, which comparing parsed JSON would not
    // catch.
    EXPECT_TRUE(result.out.startsWith(
        R"([{"key": "9215987X", "text": "Subscriptions", "tag": "GROUP", "image": "group", )"
        R"("bold": false, "expanded": false, "background": "#ffffff", "children": [)"));
    const QJsonArray roots = QJsonDocument::fromJson(result.out).array();
    ASSERT_EQ(roots.size(), 1);
    const QJsonObject site = roots[0][u"children"_s].toArray()[0].toObject();
    EXPECT_EQ(site[u"key"_s].toString(), u"8F991B5A"_s);
    EXPECT_EQ(site[u"tag"_s].toString(), u"Caf\u00e9 \"news\""_s);
    // New markers are dropped at start-up unless preserved, as the program does.
    EXPECT_EQ(site[u"text"_s].toString(), u"Caf\u00e9 \"news\" (0 New, 1 Unread, 2 Total)"_s);
    EXPECT_EQ(site[u"background"_s].toString(), u"#ffffdc"_s);
    EXPECT_FALSE(site[u"bold"_s].toBool()); // bold only with new items
    const QJsonArray items = site[u"children"_s].toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0][u"key"_s].toString(), u"8F991B5A1"_s);
    EXPECT_EQ(items[0][u"text"_s].toString(), u"\u65e5\u672c"_s);
    EXPECT_EQ(items[0][u"tag"_s].toString(), u"<UNREAD>"_s);
    EXPECT_EQ(items[0][u"image"_s].toString(), u"item_unread"_s);
    EXPECT_EQ(items[1][u"tag"_s].toString(), u"<READ>"_s);
    EXPECT_FALSE(items[1][u"bold"_s].toBool());

    // The same effects on the store as start-up: the dropped marker was written back.
    SettingsStore store(localMachineHiveFile(home.path()),
                        currentUserHiveFile(home.path(), platform::userName()));
    const AppContext context = fillAppContext(store, home.path());
    EXPECT_EQ(SubscriptionStore(store, context).itemValue(u"8F991B5A"_s, 1, u"Tag"_s).toText(),
              u"<UNREAD>"_s);
}

TEST(CliList, RefusesWhatItCannotRead)
{
    QTemporaryDir home;
    QFile broken(localMachineHiveFile(home.path()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a database");
    broken.close();
    // A home whose machine hive is not a database, a missing folder, a file given as the home, and
    // a stray argument.
    const struct
    {
        QString home;
        QStringList arguments;
    } cases[] = {
        {home.path(), {}},
        {home.filePath(u"missing"_s), {}},
        {home.filePath(u"machine.db"_s), {}},
        {home.path(), {u"extra"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.home.toStdString());
        const cli::CommandResult result = cli::runList(c.home, c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_FALSE(result.error.isEmpty());
        // The message is one line.
        EXPECT_FALSE(result.error.contains(u'\n'));
    }
}

// The user's own file used to be passed over in silence while the machine's one was refused.
TEST(CliList, RefusesAnUnreadableFileOfEitherHiveNamingIt)
{
    // Runs once with a broken machine hive and once with a broken user hive.
    for (const bool userFile : {false, true}) {
        QTemporaryDir home;
        const QString file = userFile ? currentUserHiveFile(home.path(), platform::userName())
                                      : localMachineHiveFile(home.path());
        // The user hive file may sit in a folder that does not exist yet.
        QDir().mkpath(QFileInfo(file).path());
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("a foreign file, not a database");
        broken.close();
        const cli::CommandResult result = cli::runList(home.path(), {});
        EXPECT_EQ(result.status, 2);
        // The message names the exact file that could not be read.
        EXPECT_EQ(result.error, u"cannot read the settings store "_s + file);
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // The refused file is left byte for byte as it was.
        EXPECT_EQ(after.readAll(), QByteArray("a foreign file, not a database"));
    }
}

TEST(CliList, TheProgramTakesItsHomeAndRefusesBadArguments)
{
    QTemporaryDir home;
    const auto run = [](const QStringList &arguments) {
        QProcess program;
        program.start(QStringLiteral(BRINDLE_CLI), arguments);
        EXPECT_TRUE(program.waitForFinished(60000));
        return std::make_tuple(program.exitCode(), program.readAllStandardOutput(),
                               program.readAllStandardError());
    };
    const auto [status, out, err] = run({u"--home"_s, home.path(), u"list"_s});
    EXPECT_EQ(status, 0) << err.toStdString();
    // A fresh, empty home lists one root.
    EXPECT_EQ(QJsonDocument::fromJson(out).array().size(), 1);
    for (const QStringList &bad :
         {QStringList{}, QStringList{u"frobnicate"_s}, QStringList{u"--home"_s}}) {
        const auto [badStatus, badOut, badErr] = run(bad);
        EXPECT_EQ(badStatus, 2);
        EXPECT_TRUE(badOut.isEmpty());
        EXPECT_FALSE(badErr.isEmpty());
    }
}
