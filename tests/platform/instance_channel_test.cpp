#include "platform/instance_channel.h"

#include "feed/feed_address.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace brindle::platform;
using namespace Qt::StringLiterals;

namespace {

using Answer = InstanceChannel::Answer;

// The sender blocks until the program answers, so it runs beside this thread's event loop.
template <typename Send>
Answer answered(Send send)
{
    auto sent = std::async(std::launch::async, send);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000));
    return sent.get();
}

class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channel.setAddressCheck(&brindle::addressFromFeedLink);
        ASSERT_TRUE(channel.listen());
    }

    Answer subscribe(const QString &address)
    {
        return answered([&] { return InstanceChannel::sendSubscribe(home.path(), address); });
    }

    QTemporaryDir home;
    InstanceChannel channel{home.path()};
    QSignalSpy requested{&channel, &InstanceChannel::subscribeRequested};
    QSignalSpy shown{&channel, &InstanceChannel::showRequested};
};

} // namespace

TEST_F(InstanceChannelTest, HandsAnAddressToTheProgramOfTheSameDataHomeOnly)
{
    QTemporaryDir other;
    // Only the owner may open the socket.
    const QFileInfo socket(InstanceChannel::socketPath(home.path()));
    EXPECT_EQ(socket.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_NE(InstanceChannel::socketPath(other.path()), socket.filePath());

    EXPECT_EQ(subscribe(u"feed://example.org/feed.xml"_s).kind, Answer::Kind::Taken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested.size() == 1; }, 5000));
    EXPECT_EQ(requested.at(0).at(0).toString(), u"http://example.org/feed.xml"_s);

    EXPECT_EQ(answered([&] { return InstanceChannel::sendShow(home.path()); }).kind,
              Answer::Kind::Taken);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1; }, 5000));

    // Nobody listens for another data home.
    EXPECT_EQ(InstanceChannel::sendSubscribe(other.path(), u"http://example.org/"_s, 500).kind,
              Answer::Kind::NoAnswer);
}

// What the program would drop is refused, with the reason, and never handed on.
TEST_F(InstanceChannelTest, RefusesWholeWhatItWouldNotSubscribeTo)
{
    // An address of that many characters; "SUBSCRIBE " and the end of line come with it.
    const auto address = [](qint64 length) -> QString {
        return u"http://example.org/"_s + QString(int(length) - 23, u'a') + u".xml"_s;
    };
    const QString longest = address(InstanceChannel::kMaxRequest - 11);
    const QString overlong = address(InstanceChannel::kMaxRequest - 10);
    const struct
    {
        QString address;
        QString reason;
    } cases[] = {
        {overlong, u"too long"_s},
        {u"javascript:alert(1)"_s, u"only to http and https"_s},
        {u"file:///etc/passwd"_s, u"only to http and https"_s},
        {u"feed:javascript:alert(1)"_s, u"only to http and https"_s},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.address.left(40).toStdString());
        const Answer answer = subscribe(each.address);
        EXPECT_EQ(answer.kind, Answer::Kind::Refused);
        EXPECT_TRUE(answer.reason.contains(each.reason)) << answer.reason.toStdString();
    }
    // The longest request that fits is taken whole.
    EXPECT_EQ(subscribe(longest).kind, Answer::Kind::Taken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested.size() == 1; }, 5000));
    EXPECT_EQ(requested.at(0).at(0).toString(), longest);
}

// Whoever takes the address may run an event loop (a message box) in which clients come and
// go: the channel is done with each socket before it hands the address on.
TEST_F(InstanceChannelTest, SurvivesClientsThatLeaveWhileTheProgramAsks)
{
    QStringList handed;
    QObject::connect(&channel, &InstanceChannel::subscribeRequested, [&](const QString &address) {
        handed << address;
        if (handed.size() != 1)
            return;
        QLocalSocket leaving;
        leaving.connectToServer(InstanceChannel::socketPath(home.path()));
        ASSERT_TRUE(leaving.waitForConnected(5000));
        leaving.write("SUBSCRIBE http://example.org/left.xml\n");
        leaving.waitForBytesWritten(5000);
        leaving.abort();
        EXPECT_EQ(subscribe(u"http://example.org/second.xml"_s).kind, Answer::Kind::Taken);
        EXPECT_TRUE(QTest::qWaitFor([&] { return handed.size() >= 2; }, 5000));
        QTest::qWait(50); // the sockets that ended are deleted meanwhile
    });
    EXPECT_EQ(subscribe(u"http://example.org/first.xml"_s).kind, Answer::Kind::Taken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() >= 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(handed.first(), u"http://example.org/first.xml"_s);
    EXPECT_TRUE(handed.contains(u"http://example.org/second.xml"_s));
    // The channel still answers.
    EXPECT_EQ(subscribe(u"http://example.org/third.xml"_s).kind, Answer::Kind::Taken);
}

// A program that was killed leaves its socket behind; the next one replaces it.
TEST(InstanceChannel, ReplacesTheSocketOfAProgramThatWasKilled)
{
    QTemporaryDir home;
    const QByteArray path = InstanceChannel::socketPath(home.path()).toUtf8();
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(dead, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(std::size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(dead); // gone without removing its file
    ASSERT_TRUE(QFileInfo::exists(QString::fromUtf8(path)));

    InstanceChannel channel(home.path());
    channel.setAddressCheck(&brindle::addressFromFeedLink);
    ASSERT_TRUE(channel.listen());
    EXPECT_EQ(answered([&] { return InstanceChannel::sendShow(home.path()); }).kind,
              Answer::Kind::Taken);
}
