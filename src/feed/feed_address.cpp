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

} // namespace brindle
