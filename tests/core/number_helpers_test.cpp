/*
 * Table-driven checks of three number helpers. Clamp bounds a value by limits that apply only when
 * they are non-negative. ColourFromHex turns a hex code into a number with red in the low byte and
 * blue in the high one, or nothing for non-hex text. LeadingNumber reads the number a text starts
 * with, rounding any fraction and saturating at the 32-bit limits.
 */
#include "core/number_helpers.h"

#include <gtest/gtest.h>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

TEST(NumberHelpersTest, ClampAppliesOnlyNonNegativeLimits)
{
    struct Case
    {
        qint32 value, lower, upper, result;
    };
    // A negative limit is ignored, so {7,-1,-1} stays 7 and {-5,-1,10} stays -5, while {-5,0,-1}
    // gives 0 because only the lower limit applies. When the lower limit exceeds the upper, the
    // upper wins: {5,10,3} gives 3.
    const Case cases[] = {
        {5, 1, 1440, 5}, {0, 1, 1440, 1},        {2000, 0, 1440, 1440},
        {7, -1, -1, 7},  {5, 10, 3, 3},          {-5, -1, 10, -5},
        {-5, 0, -1, 0},  {9000, -1, 1440, 1440}, {1440, 1, 1440, 1440},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << ", " << c.lower << ", " << c.upper);
        EXPECT_EQ(Clamp(c.value, c.lower, c.upper), c.result);
    }
}

TEST(NumberHelpersTest, ColourFromHexReadsRedGreenBlue)
{
    struct Case
    {
        QString text;
        qint32 colour;
    };
    // Red is the least significant byte, so 3298ff gives 0x32 + 0x98*256 + 0xff*65536. Short text
    // is padded on the left, so FF reads as blue, and an empty text yields 0 rather than no value.
    const Case cases[] = {
        {u"FF0000"_s, 255},
        {u"00FF00"_s, 255 * 256},
        {u"0000FF"_s, 255 * 65536},
        {u"FF"_s, 255 * 65536}, // short codes get leading zeros
        {u"1FF0000"_s, 255},    // long ones keep their last six digits
        {u"3298ff"_s, 0x32 + 0x98 * 256 + 0xff * 65536},
        {u"ffffff"_s, 0xFFFFFF},
        {u"000000"_s, 0},
        {QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<qint32> colour = ColourFromHex(c.text);
        // ASSERT stops the test before *colour could dereference an empty optional.
        ASSERT_TRUE(colour.has_value());
        EXPECT_EQ(*colour, c.colour);
    }
}

TEST(NumberHelpersTest, ColourFromHexRefusesNonHexText)
{
    // Full-width digits and a non-hex character in the part that padding would drop count too.
    for (const QString &text : {u"GG0000"_s, u"zz"_s, u"#FF0000"_s, u" FF0000"_s, u"x00FF00"_s,
                                u"\uFF10\uFF10"_s, u"12 34"_s}) {
        SCOPED_TRACE(text.toStdString());
        // These must give no value at all, not the 0 that an empty text yields.
        EXPECT_FALSE(ColourFromHex(text).has_value());
    }
}

TEST(NumberHelpersTest, LeadingNumberReadsTheNumberATextStartsWith)
{
    struct Case
    {
        QString text;
        qint32 number;
    };
    // A fraction rounds to the nearest integer, so .7 gives 1, 2.51 gives 3 and -2.5 gives -2.
    // Only decimal digits and one point are read, so 1e3 stops at 1, 0x10 at 0 and 1.2.0215 at
    // 1.2. Values beyond 32 bits clamp to the limits, even with 400 digits, instead of wrapping.
    const Case cases[] = {
        {u"7"_s, 7},
        {u"  \t12 links"_s, 12}, // blanks before it skipped, the rest ignored
        {u"3x"_s, 3},
        {u"1 2"_s, 1},
        {u"-4"_s, -4},
        {u"+5"_s, 5},
        {u"2.5"_s, 2}, // halves to the even neighbour
        {u"3.5"_s, 4},
        {u"2.51"_s, 3},
        {u"-2.5"_s, -2},
        {u".7"_s, 1},
        {u"4."_s, 4},
        {u"1.2.0215"_s, 1},
        {u"1e3"_s, 1},
        {u"0x10"_s, 0},
        {u"&H10"_s, 0},
        {u"abc"_s, 0},
        {u"-"_s, 0},
        {u"."_s, 0},
        {u"+.x"_s, 0},
        {u"x1"_s, 0},
        {QString(), 0},
        {u"\uFF13"_s, 0}, // a full-width digit is no digit here
        {u"99999999999"_s, 2147483647},
        {u"-99999999999"_s, -2147483647 - 1},
        {QString(400, u'9'), 2147483647},
        {u"-"_s + QString(400, u'9'), -2147483647 - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LeadingNumber(c.text), c.number);
    }
}

} // namespace
} // namespace brindle
