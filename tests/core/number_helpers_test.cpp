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
        EXPECT_FALSE(ColourFromHex(text).has_value());
    }
}

} // namespace
} // namespace brindle
