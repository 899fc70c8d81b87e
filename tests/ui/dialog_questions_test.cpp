// The questions the dialogs ask before edits are lost, as the user meets them: real message
// boxes over the dialog that asks, Enter keeping the edits and Escape taking the Cancel path.
#include "feed/feed_test_support.h"
#include "pages/local_pages.h"
#include "platform/network_state.h"
#include "support/scoped_env.h"
#include "ui/edit_site_dialog.h"
#include "ui/group_dialog.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/three_state_box.h"
#include "ui/window_test_doubles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// What the next message box showed: the window it belongs to and its default answer.
struct SeenBox
{
    bool shown = false;
    QWidget *parent = nullptr;
    bool yesFirst = false;
};

class DialogQuestionsTest : public ::testing::Test
{
protected:
    DialogQuestionsTest()
        : configHome("XDG_CONFIG_HOME", world.home.filePath(u"config"_s).toUtf8()),
          configDirs("XDG_CONFIG_DIRS", world.home.filePath(u"xdg"_s).toUtf8())
    {
        installLocalPages(world.context);
        world.context.webSpaceBase = u"http://127.0.0.1:9/space/"_s;
        world.context.customContentBase = world.context.webSpaceBase + u"custom/"_s;
        world.addSubscription(u"S1X"_s, u"Probe Feed"_s);
    }

    void start()
    {
        // No question asker of the test's own: the window's real message boxes.
        window = std::make_unique<MainWindow>(world.store, world.context, offline);
        window->startUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isLoaded(); }, 20000));
    }

    // Answers the next message box with a key, once it is up, and tells what it showed.
    void answerNextBox(Qt::Key key)
    {
        seen = {};
        auto *poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, key] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->deleteLater();
            seen.shown = true;
            seen.parent = box->parentWidget();
            seen.yesFirst = box->defaultButton() == box->button(QMessageBox::Yes);
            QTest::keyClick(box, key);
        });
        poll->start(10);
    }

    FeedWorld world;
    test::ScopedEnv configHome;
    test::ScopedEnv configDirs;
    OfflineQuery offline;
    std::unique_ptr<MainWindow> window;
    SeenBox seen;
};

} // namespace

TEST_F(DialogQuestionsTest, PropertiesEscapeAsksOverTheDialogAndEnterSaves)
{
    start();
    NewsTree &tree = window->tree();
    tree.setSelected(tree.subscription(u"S1X"_s));
    window->setUpPopup(PopupOrigin::forNode(tree.subscription(u"S1X"_s)));
    window->subscriptionMenuAction(PopupMenuState::SubscriptionEdit)->trigger();
    EditSiteDialog *edit = window->editSiteDialog();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    QTest::mouseClick(edit->optionBox(0), Qt::LeftButton); // default → on

    answerNextBox(Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(seen.shown) << "Escape closed the dialog without asking";
    // Over the dialog, which stays on top: a box owned by the main window would open under it.
    EXPECT_EQ(seen.parent, edit);
    EXPECT_TRUE(seen.yesFirst);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->editSiteDialog() == nullptr; }, 5000));
    EXPECT_EQ(world.subscriptions().siteValue(u"S1X"_s, u"External Browser"_s).toNumber(), 1);
}

TEST_F(DialogQuestionsTest, OptionsEscapeAsksOverTheDialogAndEnterSaves)
{
    start();
    window->openOptions();
    OptionsDialog *options = window->optionsDialog();
    ASSERT_TRUE(options);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    options->checkBox(int(Option::SortGroups))->click();

    answerNextBox(Qt::Key_Return);
    QTest::keyClick(options, Qt::Key_Escape);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.parent, options);
    EXPECT_TRUE(seen.yesFirst);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->optionsDialog() == nullptr; }, 5000));
    EXPECT_EQ(world.store.GetValue(world.context.hive, world.context.rootKey, u"Sort Groups"_s)
                  .toNumber(),
              1);
}

TEST_F(DialogQuestionsTest, GroupDialogEnterAppliesOnlyWhileApplyIsEnabled)
{
    start();
    NewsTree &tree = window->tree();
    tree.setSelected(tree.root(0));
    window->setUpPopup(PopupOrigin::forNode(tree.root(0)));
    window->groupMenuAction(PopupMenuState::GroupAdd)->trigger();
    GroupDialog *group = window->groupDialog();
    ASSERT_TRUE(group);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(group));

    QTest::keyClick(group->nameBox(), Qt::Key_Return); // nothing to apply yet
    EXPECT_TRUE(group->isVisible());
    QTest::keyClicks(group->nameBox(), u"Science"_s);
    QTest::keyClick(group->nameBox(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->groupDialog() == nullptr; }, 5000));
    ASSERT_EQ(tree.rootCount(), 2);
    EXPECT_EQ(tree.root(1)->text(), u"Science"_s);
}
