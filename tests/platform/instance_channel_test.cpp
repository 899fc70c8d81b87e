#include "platform/instance_channel.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace brindle::platform;
using namespace Qt::StringLiterals;

TEST(InstanceChannel, HandsAnAddressToTheProgramOfTheSameDataHomeOnly)
{
    QTemporaryDir home;
    QTemporaryDir other;
    InstanceChannel channel(home.path());
    ASSERT_TRUE(channel.listen());
    QSignalSpy requested(&channel, &InstanceChannel::subscribeRequested);

    // Only the owner may open the socket.
    const QFileInfo socket(InstanceChannel::socketPath(home.path()));
    EXPECT_EQ(socket.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_NE(InstanceChannel::socketPath(other.path()), socket.filePath());

    // The sender blocks until the program answers, so it runs beside this thread's event loop.
    auto sent = std::async(std::launch::async, [&] {
        return InstanceChannel::sendSubscribe(home.path(), u"http://example.org/feed.xml"_s);
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000));
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0).at(0).toString(), u"http://example.org/feed.xml"_s);

    // Nobody listens for another data home.
    EXPECT_FALSE(InstanceChannel::sendSubscribe(other.path(), u"http://example.org/"_s, 500));
}
