#pragma once

#include <QCollator>
#include <QString>
#include <QtGlobal>

namespace brindle {

// 0 b .. 1023 b, 1.0 kb .. 1024.0 kb, 1 Mb .. 512 Mb (".0" dropped), 0.5 Gb and up.
QString SizeText(qint32 bytes);

enum class InBrackets
{
    No,
    Yes
};
enum class ShowDisabled
{
    No,
    Yes
};
// "1 hour 30 minutes", "(59 minutes)", "Disabled" for 0 minutes when asked.
QString IntervalText(qint32 minutes, InBrackets inBrackets, ShowDisabled showDisabled);

// "http://" & host & "/" of an address, lower-cased ("https://" for a secure one); a bare
// host name gets the scheme.
QString SiteRoot(const QString &address);

// How lists shown to the user sort: the user's collation without regard to case. A bare
// session's "C" locale would ignore accents, so it sorts as an English desktop does then.
QCollator displayCollator();

} // namespace brindle
