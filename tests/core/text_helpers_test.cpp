/*
 * Table tests for the text helpers. They check that SizeText picks a unit and a number of decimals
 * by size, and that it keeps a full stop under a comma locale. They check that IntervalText builds
 * hours and minutes with optional brackets and an optional "Disabled", and that SiteRoot cuts an
 * address down to its scheme, host and port with a closing slash.
 */
#include "core/text_helpers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

// Below 1024 bytes the size is shown as whole bytes, and that includes negative values. kb always
// has one decimal, so 1048575 bytes, which is 1023.999 kb, shows as "1024.0 kb". Mb and Gb drop a
// trailing ".0". From 536870912 bytes (512 Mb) on the unit is Gb. 536870911 bytes, just under
// that, rounds to "512 Mb", and the qint32 maximum rounds to "2 Gb".
TEST(TextHelpersTest, SizeTextPicksUnitAndDecimals)
{
    struct Case
    {
        qint32 bytes;
        QString text;
    };
    // Worked values: 1280 / 1024 = 1.25, which rounds up to 1.3. 524800 / 1024 = 512.5. 100 *
    // 1048576 + 52429 bytes is 100.05 Mb, shown as 100.1.
    const Case cases[] = {
        {0, u"0 b"_s},
        {1023, u"1023 b"_s},
        {-1, u"-1 b"_s},
        {1024, u"1.0 kb"_s},
        {1280, u"1.3 kb"_s}, // exactly 1.25: the half goes up
        {1536, u"1.5 kb"_s},
        {524800, u"512.5 kb"_s},
        {1048575, u"1024.0 kb"_s},
        {1048576, u"1 Mb"_s},
        {1572864, u"1.5 Mb"_s},
        {10 * 1048576, u"10 Mb"_s},
        {100 * 1048576 + 52429, u"100.1 Mb"_s},
        {536870911, u"512 Mb"_s},
        {536870912, u"0.5 Gb"_s},
        {1073741824, u"1 Gb"_s},
        {1610612736, u"1.5 Gb"_s},
        {std::numeric_limits<qint32>::max(), u"2 Gb"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SizeText(c.bytes), c.text);
    }
}

// The German locale writes a decimal comma. SizeText must use a full stop whatever the default
// locale is.
TEST(TextHelpersTest, SizeTextKeepsTheFullStopInACommaLocale)
{
    // A default-built QLocale copies the current default, so setting it back after the test
    // restores the locale that later tests expect.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString kb = SizeText(1536);
    const QString mb = SizeText(1572864);
    // The default is put back before the checks, so a failing check still leaves the earlier
    // locale for the rest of the run.
    QLocale::setDefault(saved);
    EXPECT_EQ(kb, u"1.5 kb"_s);
    EXPECT_EQ(mb, u"1.5 Mb"_s);
}

// Zero and negative minutes read as disabled. That word appears only with ShowDisabled::Yes, and
// otherwise the text is empty even with brackets. Larger values give whole hours, then the minutes
// left over, each singular or plural. 1440 stays "24 hours" with no larger unit.
TEST(TextHelpersTest, IntervalTextNamesHoursAndMinutes)
{
    struct Case
    {
        qint32 minutes;
        InBrackets brackets;
        ShowDisabled disabled;
        QString text;
    };
    const Case cases[] = {
        {0, InBrackets::Yes, ShowDisabled::Yes, u"(Disabled)"_s},
        {0, InBrackets::No, ShowDisabled::Yes, u"Disabled"_s},
        {0, InBrackets::Yes, ShowDisabled::No, QString()},
        {0, InBrackets::No, ShowDisabled::No, QString()},
        {-30, InBrackets::No, ShowDisabled::Yes, u"Disabled"_s},
        {1, InBrackets::No, ShowDisabled::No, u"1 minute"_s},
        {2, InBrackets::No, ShowDisabled::No, u"2 minutes"_s},
        {59, InBrackets::Yes, ShowDisabled::No, u"(59 minutes)"_s},
        {60, InBrackets::No, ShowDisabled::Yes, u"1 hour"_s},
        {61, InBrackets::No, ShowDisabled::No, u"1 hour 1 minute"_s},
        {90, InBrackets::Yes, ShowDisabled::Yes, u"(1 hour 30 minutes)"_s},
        {120, InBrackets::No, ShowDisabled::No, u"2 hours"_s},
        {121, InBrackets::No, ShowDisabled::No, u"2 hours 1 minute"_s},
        {1440, InBrackets::No, ShowDisabled::No, u"24 hours"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(IntervalText(c.minutes, c.brackets, c.disabled), c.text);
    }
}

TEST(TextHelpersTest, SiteRootIsSchemeHostAndSlash)
{
    struct Case
    {
        QString address;
        QString root;
    };
    const Case cases[] = {
        {u"http://www.Example.com/feeds/rss.xml"_s, u"http://www.example.com/"_s},
        {u"HTTP://News.ORG"_s, u"http://news.org/"_s},
        {u"http://news.org/"_s, u"http://news.org/"_s},
        {u"Example.COM"_s, u"http://example.com/"_s},
        {u"example.com/path/page.htm"_s, u"http://example.com/"_s},
        {u"http://host:8080/a?b=c"_s, u"http://host:8080/"_s},
        {u"HTTPS://Secure.example.org/feed.xml"_s, u"https://secure.example.org/"_s},
        // A scheme further on (in the query) is not the address's own.
        {u"http://example.com/feed?u=https://x.org"_s, u"http://example.com/"_s},
        {u"example.com/feed?u=http://x.org"_s, u"http://example.com/"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(SiteRoot(c.address), c.root);
    }
}

} // namespace
} // namespace brindle
