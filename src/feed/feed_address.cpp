#include "feed/feed_address.h"

#include "core/crc32.h"

namespace brindle {
using namespace Qt::StringLiterals;

QString normaliseFeedAddress(QString address)
{
    if (!address.startsWith(u"http://"_s, Qt::CaseInsensitive) &&
        !address.startsWith(u"https://"_s, Qt::CaseInsensitive))
        address.prepend(u"http://"_s);
    if (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QString siteIdForAddress(const QString &normalisedAddress)
{
    return StringCRC32(normalisedAddress.toLower());
}

QString addressFromFeedLink(const QString &link, QString *error)
{
    QString address = link.trimmed();
    if (address.startsWith(u"feed://"_s, Qt::CaseInsensitive))
        address = u"http://"_s + address.mid(7);
    else if (address.startsWith(u"feed:"_s, Qt::CaseInsensitive))
        address = address.mid(5);
    const bool web = address.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
                     address.startsWith(u"https://"_s, Qt::CaseInsensitive);
    if (!web || address.size() <= 8 || address.contains(u'\n') || address.contains(u'\r')) {
        if (error)
            *error = u"Brindle subscribes only to http and https addresses, not \""_s + link + u'"';
        return {};
    }
    return address;
}

QString addressWithoutPassword(const QString &address)
{
    const qsizetype scheme = address.indexOf(u"://"_s);
    if (scheme < 0)
        return address;
    // The authority ends where the path, the query or the fragment begins.
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < address.size() && !QStringView(u"/?#").contains(address.at(end)))
        ++end;
    const qsizetype at = QStringView(address).left(end).lastIndexOf(u'@');
    const qsizetype colon = address.indexOf(u':', start);
    if (at < start || colon < 0 || colon > at)
        return address;
    return address.left(colon) + address.mid(at);
}

} // namespace brindle
