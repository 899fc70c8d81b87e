/*
 * Checks userName() against the login name that the system's id program reports for the process
 * owner. It also checks, through detail::pickUserName, how a login name and an environment value
 * are chosen between and cut to 255 characters.
 */
#include "platform/user_name.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brindle::platform {
namespace {

using namespace Qt::StringLiterals;

TEST(UserNameTest, IsTheLoginNameOfTheProcessOwner)
{
    // id -un asks the account database for the effective user, as userName() does.
    if (QStandardPaths::findExecutable(u"id"_s).isEmpty())
        GTEST_SKIP() << "no id program to compare with";
    QProcess id;
    id.start(u"id"_s, {u"-un"_s});
    // A ten second limit keeps a hung id from stalling the test run.
    ASSERT_TRUE(id.waitForFinished(10000));
    // A non-zero exit means id found no account for this user id, so there is no name to compare
    // with.
    if (id.exitCode() != 0)
        GTEST_SKIP() << "this user id has no account entry";
    // trimmed() drops the newline that id prints after the name.
    const QString expected = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(userName(), expected);
}

TEST(UserNameTest, FallsBackToTheEnvironmentAndCutsTo255)
{
    const QByteArray longName(300, 'n');
    struct Case
    {
        const char *login;
        QString environment;
        QString result;
    };
    // Cases: a non-empty login wins; a null or empty login falls back to the environment; both
    // missing give an empty name; a 300-character value from either source is cut to 255.
    const Case cases[] = {
        {"alice", u"bob"_s, u"alice"_s},
        {nullptr, u"bob"_s, u"bob"_s},
        {"", u"bob"_s, u"bob"_s},
        {nullptr, QString(), QString()},
        {longName.constData(), QString(), QString(255, u'n')},
        {nullptr, QString(300, u'e'), QString(255, u'e')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.login ? c.login : "(no entry)") << " / " << c.environment.toStdString());
        EXPECT_EQ(detail::pickUserName(c.login, c.environment), c.result);
    }
}

} // namespace
} // namespace brindle::platform
