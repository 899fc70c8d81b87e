// What the window says when its data home or its settings store is not as it should be.
#include "core/activity_log.h"
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/store_failure_log.h"
#include "core/subscription_store.h"
#include "feed/news_tree_controller.h"
#include "pages/local_pages.h"
#include "platform/network_state.h"
#include "platform/user_name.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"
#include "ui/window_test_doubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

class StartUpProblemsTest : public ::testing::Test
{
protected:
    QString machineFile() const { return localMachineHiveFile(home.path()); }
    QString userFile() const { return currentUserHiveFile(home.path(), platform::userName()); }

    void start()
    {
        store = std::make_unique<SettingsStore>(machineFile(), userFile());
        context = fillAppContext(*store, home.path());
        installLocalPages(context);
        window = std::make_unique<MainWindow>(*store, context, offline);
        window->startUp();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isLoaded(); }, 60000));
    }

    int logLinesEndingWith(const QString &text) const
    {
        int count = 0;
        for (const LogLine &line : window->activityLog().lines())
            count += line.text.endsWith(text) ? 1 : 0;
        return count;
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const QMessageBox *box : window->findChildren<QMessageBox *>())
            texts << box->text();
        return texts;
    }

    QTemporaryDir home;
    OfflineQuery offline;
    std::unique_ptr<SettingsStore> store;
    AppContext context;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// A foreign or damaged file used to give an empty tree without a word.
TEST_F(StartUpProblemsTest, AnUnreadableSettingsFileIsToldOnceAndLeftAlone)
{
    QDir().mkpath(QFileInfo(userFile()).path());
    QFile foreign(userFile());
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a settings file");
    foreign.close();

    start();
    const QString text = unreadableStoreText(userFile());
    EXPECT_EQ(logLinesEndingWith(text), 1);
    EXPECT_EQ(boxTexts(), QStringList{text});
    window.reset();
    QFile after(userFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("not a settings file"));
}

// Another process holds the store: the window starts at its usual pace and says once that its
// settings cannot be saved.
TEST_F(StartUpProblemsTest, ALockedStoreIsToldOnceAndDoesNotHoldUpTheStart)
{
    {
        SettingsStore setUp(machineFile(), userFile());
        const AppContext setUpContext = fillAppContext(setUp, home.path());
        NewsTree tree;
        NewsTreeController controller(setUp, setUpContext, tree);
        controller.buildTree(); // lists the default group
        SubscriptionStore &subscriptions = controller.subscriptions();
        for (const QString &id : {u"S1X"_s, u"S2X"_s, u"S3X"_s}) {
            NewSubscription subscription;
            subscription.siteId = id;
            subscription.groupId = setUpContext.defaultGroupId;
            subscription.channel[ChannelDetails::Title] = id;
            subscriptions.createSubscription(subscription);
        }
    }
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(machineFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer timer;
    timer.start();
    start();
    const qint64 elapsed = timer.elapsed();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_LT(elapsed, 10000);
    const QString line = StoreFailureLog::lineText(machineFile(), u"database is locked"_s);
    EXPECT_GE(logLinesEndingWith(line), 1);
    const QStringList boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(line));
    // Reading is not held up by another process's transaction: the tree is all there.
    for (const QString &id : {u"S1X"_s, u"S2X"_s, u"S3X"_s})
        EXPECT_NE(window->tree().subscription(id), nullptr) << id.toStdString();
}

// Only a lock that a running program holds is "already running": a lock file that cannot be
// made says so, with the data home, and the program ends.
TEST(StartUpLock, ALockFileThatCannotBeMadeIsNotCalledAlreadyRunning)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(u"file"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString home = dir.filePath(u"file/home"_s); // below a plain file: cannot exist

    SingleInstanceLock lock(home);
    EXPECT_FALSE(lock.acquire());
    EXPECT_FALSE(lock.heldByAnother());
    EXPECT_TRUE(lock.failureText().contains(u"Data home: "_s + home))
        << lock.failureText().toStdString();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BRINDLE_PROGRAM), {u"--home"_s, home});
    ASSERT_TRUE(program.waitForStarted(30000));
    QByteArray errors;
    const QByteArray expected = QByteArray("Data home: ").append(home.toUtf8());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            errors += program.readAllStandardError();
            return errors.contains(expected);
        },
        30000))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains("already running"));
    program.kill();
    program.waitForFinished(30000);
}

// An empty or damaged lock file used to mean "already running" for ever. Only a lock that a
// running program holds refuses; one whose owner cannot be read is taken over, and a folder of
// that name is named in the lock failure.
TEST(StartUpLock, OnlyALiveOwnerRefusesTheStart)
{
    const struct
    {
        const char *name;
        QByteArray content;
    } damaged[] = {{"empty", ""}, {"garbage", "\x01\x02garbage\n\n"}, {"no process", "0\nx\ny\n"}};
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        QFile file(SingleInstanceLock::lockFileName(home.path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        SingleInstanceLock lock(home.path());
        EXPECT_TRUE(lock.acquire());
        // And it is this program's lock now.
        SingleInstanceLock second(home.path());
        EXPECT_FALSE(second.acquire());
        EXPECT_TRUE(second.heldByAnother());
    }

    // A running program's lock caught before its first byte is written stays its own.
    QTemporaryDir home;
    QLockFile held(SingleInstanceLock::lockFileName(home.path()));
    ASSERT_TRUE(held.tryLock(0));
    QFile(SingleInstanceLock::lockFileName(home.path())).resize(0);
    SingleInstanceLock late(home.path());
    EXPECT_FALSE(late.acquire());
    EXPECT_TRUE(late.heldByAnother());
    EXPECT_TRUE(QFileInfo::exists(SingleInstanceLock::lockFileName(home.path())));

    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(SingleInstanceLock::lockFileName(other.path())));
    SingleInstanceLock blocked(other.path());
    EXPECT_FALSE(blocked.acquire());
    EXPECT_FALSE(blocked.heldByAnother());
    EXPECT_TRUE(blocked.failureText().contains(SingleInstanceLock::lockFileName(other.path())))
        << blocked.failureText().toStdString();
    EXPECT_TRUE(blocked.failureText().contains(u"a folder"_s));
}
