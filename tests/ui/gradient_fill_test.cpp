/*
 * Checks that GradientFill fills every row with the same left-to-right colour steps, rounding
 * halves to even, and gives a null picture for a size with no width.
 */
#include "ui/gradient_fill.h"

#include <QImage>

#include <gtest/gtest.h>

using brindle::GradientFill;

TEST(GradientFill, StepsEachColumnAndRoundsHalvesToEven)
{
    // Width 4: the steps are 56.25 red and green and -7.5 blue, so halves occur in both.
    const QImage image = GradientFill(QSize(4, 3), 0, 0, 255, 225, 225, 225).toImage();
    ASSERT_EQ(image.size(), QSize(4, 3));
    // Columns 1 to 3 give 56.25, 112.5 and 168.75 red and green, and 247.5, 240 and 232.5 blue; to
    // even, 112.5 becomes 112, 247.5 becomes 248 and 232.5 becomes 232.
    const QColor expected[] = {QColor(0, 0, 255), QColor(56, 56, 248), QColor(112, 112, 240),
                               QColor(169, 169, 232)};
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(image.pixelColor(x, y), expected[x]) << x << ',' << y;
    }
}

TEST(GradientFill, EmptySizeGivesAnEmptyPicture)
{
    EXPECT_TRUE(GradientFill(QSize(0, 20), 0, 0, 255, 225, 225, 225).isNull());
    EXPECT_TRUE(GradientFill(QSize(-3, 20), 0, 0, 255, 225, 225, 225).isNull());
}
