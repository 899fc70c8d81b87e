#include "feed/feed_address.h"

#include "feed/crc32.h"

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

} // namespace brindle
