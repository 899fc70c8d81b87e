#pragma once

#include <QByteArray>

class QPalette;

namespace brindle {

// Whether the desktop asks for dark colours: its freedesktop appearance setting when the
// desktop portal answers, else the application palette (window darker than its text).
bool desktopPrefersDark();
bool isDarkPalette(const QPalette &palette);

// The web engine's command-line flags with the desktop's dark preference added, so that pages
// see it as prefers-color-scheme. Flags that already choose a scheme are left alone.
QByteArray chromiumFlagsWithColourScheme(const QByteArray &flags, bool dark);

// Passes the desktop's colour scheme on to the page view's engine. Runs after the application
// object is made and before the first page: the engine reads its flags once, when it starts.
void passColourSchemeToPages();

} // namespace brindle
