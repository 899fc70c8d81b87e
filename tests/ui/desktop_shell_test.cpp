/*
 * Tests webAddressToOpen, which hands the desktop only http and https addresses with a host,
 * trimmed and with scheme and host lower-cased, and gives an empty address for anything else.
 */
#include "ui/desktop_shell.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

TEST(DesktopShell, OnlyWebAddressesAreHandedToTheDesktop)
{
    const struct
    {
        QString target;
        QString opened; // empty: refused
    } cases[] = {
        {u"http://example.org/story?id=1"_s, u"http://example.org/story?id=1"_s},
        {u" HTTPS://Example.org/a "_s, u"https://example.org/a"_s},
        {u"file:///etc/passwd"_s, QString()},
        {u"/usr/bin/xterm"_s, QString()},
        {u"javascript:alert(1)"_s, QString()},
        {u"smb://host/share"_s, QString()},
        {u"http://"_s, QString()},
        {u"example.org/feed"_s, QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // A refused target yields an address whose string form is empty.
        EXPECT_EQ(webAddressToOpen(c.target).toString(), c.opened);
    }
}
