/*
 * Tests that a dark desktop palette is detected and reaches the browser flags as
 * --force-dark-mode, appended once after any flags already given, and left out when the flags
 * already name a colour scheme.
 */
#include "ui/colour_scheme.h"

#include <QColor>
#include <QPalette>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace brindle;

TEST(ColourScheme, TheDesktopsDarkPreferenceReachesThePagesOnce)
{
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    EXPECT_FALSE(isDarkPalette(light));
    EXPECT_TRUE(isDarkPalette(dark));

    // Each case is the flags, whether dark is preferred, and the flags expected back; the light
    // case leaves empty flags empty.
    const std::vector<std::tuple<QByteArray, bool, QByteArray>> cases = {
        {"", false, ""},
        {"", true, "--force-dark-mode"},
        {"--disable-gpu", true, "--disable-gpu --force-dark-mode"},
        {"--force-dark-mode", true, "--force-dark-mode"},
        {"--blink-settings=preferredColorScheme=1", true,
         "--blink-settings=preferredColorScheme=1"}, // the user's own choice stands
    };
    for (const auto &[flags, prefersDark, expected] : cases) {
        SCOPED_TRACE(flags.toStdString());
        EXPECT_EQ(chromiumFlagsWithColourScheme(flags, prefersDark), expected);
    }
}
