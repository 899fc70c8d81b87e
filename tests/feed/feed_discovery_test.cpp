#include "feed/feed_discovery.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

TEST(FeedDiscovery, TheFirstFeedAPageNamesResolvedAgainstThePage)
{
    const QString page = u"https://blog.example.org/en/index.html"_s;
    const struct
    {
        const char *what;
        QString html;
        QString found;
    } cases[] = {
        {"RSS, relative",
         u"<head><link rel=\"stylesheet\" href=\"s.css\"><LINK REL=\"Alternate\" "
         u"TYPE=\"application/rss+xml\" title=\"Feed\" HREF=\"/feed.xml?a=1&amp;b=2\"></head>"_s,
         u"https://blog.example.org/feed.xml?a=1&b=2"_s},
        {"Atom, single quotes, several rel words",
         u"<link type='application/atom+xml' rel='home alternate' href='atom.xml' />"_s,
         u"https://blog.example.org/en/atom.xml"_s},
        {"unquoted, absolute",
         u"<link rel=alternate type=application/rss+xml href=http://feeds.example.net/x>"_s,
         u"http://feeds.example.net/x"_s},
        {"the first of two",
         u"<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/one\"><link "
         u"rel=\"alternate\" type=\"application/atom+xml\" href=\"/two\">"_s,
         u"https://blog.example.org/one"_s},
        {"other types and relations are no feeds",
         u"<link rel=\"alternate\" type=\"text/html\" href=\"/fr/\"><link rel=\"feed\" "
         u"type=\"application/rss+xml\" href=\"/no\"><linkage rel=\"alternate\" "
         u"type=\"application/rss+xml\" href=\"/no\">"_s,
         QString()},
        {"only http and https",
         u"<link rel=\"alternate\" type=\"application/rss+xml\" href=\"file:///etc/passwd\">"
         u"<link rel=\"alternate\" type=\"application/rss+xml\" href=\"javascript:x\">"_s,
         QString()},
        {"no href", u"<link rel=\"alternate\" type=\"application/rss+xml\">"_s, QString()},
        {"not a page", u"plain text"_s, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(discoveredFeedAddress(c.html, page), c.found) << c.what;
}
