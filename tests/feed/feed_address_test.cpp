#include "feed/feed_address.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

TEST(FeedAddress, LinksHandedInFromOutsideGiveWebAddressesOnly)
{
    const struct
    {
        QString link;
        QString address; // "" = refused
    } cases[] = {
        {u"https://example.org/rss.xml"_s, u"https://example.org/rss.xml"_s},
        {u"feed:https://example.org/rss.xml"_s, u"https://example.org/rss.xml"_s},
        {u"FEED:http://example.org/a?b=c"_s, u"http://example.org/a?b=c"_s},
        {u"feed://example.org/rss.xml"_s, u"http://example.org/rss.xml"_s},
        {u"feed:javascript:alert(1)"_s, QString()},
        {u"feed:file:///etc/passwd"_s, QString()},
        {u"file:///etc/passwd"_s, QString()},
        {u"feed:"_s, QString()},
        {u"http://"_s, QString()},
        {u"http://example.org/\nSUBSCRIBE http://evil.example/"_s, QString()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.link.toStdString());
        QString error;
        EXPECT_EQ(addressFromFeedLink(testCase.link, &error), testCase.address);
        EXPECT_EQ(error.isEmpty(), !testCase.address.isEmpty()) << error.toStdString();
    }
}

TEST(FeedAddress, NormalisedAsTheAddDialogDoes)
{
    EXPECT_EQ(normaliseFeedAddress(u"example.org/rss/"_s), u"http://example.org/rss"_s);
    EXPECT_EQ(normaliseFeedAddress(u"HTTPS://Example.org/"_s), u"HTTPS://Example.org"_s);
    EXPECT_EQ(siteIdForAddress(u"HTTP://Example.org"_s), siteIdForAddress(u"http://example.org"_s));
}

TEST(FeedAddress, ThePasswordOfAnAddressIsNeverShown)
{
    const struct
    {
        QString address;
        QString shown;
    } cases[] = {
        {u"https://ann:s3cret@example.org/rss"_s, u"https://ann@example.org/rss"_s},
        {u"http://ann:p:w@example.org:8080/a"_s, u"http://ann@example.org:8080/a"_s},
        // The last '@' before the path ends the user part; one in the path is no user part.
        {u"http://ann:p@ss@example.org/"_s, u"http://ann@example.org/"_s},
        {u"http://example.org/u:p@x"_s, u"http://example.org/u:p@x"_s},
        {u"http://example.org:8080/?a=b:c@d"_s, u"http://example.org:8080/?a=b:c@d"_s},
        {u"http://ann@example.org/"_s, u"http://ann@example.org/"_s},
        {u"http://:pw@example.org"_s, u"http://@example.org"_s},
        {u"example.org/rss"_s, u"example.org/rss"_s},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.address.toStdString());
        EXPECT_EQ(addressWithoutPassword(testCase.address), testCase.shown);
    }
}
