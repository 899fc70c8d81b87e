/*
 * Finds a feed link in HTML by plain text search rather than a parser. Each "<link" is cut at its
 * first '>' and its attributes are split by attributesOf. namesFeed keeps only alternate RSS or
 * Atom links, and the href is resolved against the page address.
 */
#include "feed/feed_discovery.h"

#include <QUrl>

namespace brindle {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

// The attributes of the tag whose name ends at `at`, up to its '>': name in lower case, value.
QList<std::pair<QString, QString>> attributesOf(QStringView page, qsizetype at, qsizetype end)
{
    QList<std::pair<QString, QString>> attributes;
    while (at < end) {
        // '/' is skipped as a separator, so a self-closing "/>" adds no attribute.
        while (at < end && (isBlank(page[at]) || page[at] == u'/'))
            ++at;
        const qsizetype nameBegin = at;
        while (at < end && !isBlank(page[at]) && page[at] != u'=' && page[at] != u'/')
            ++at;
        const QString name = page.sliced(nameBegin, at - nameBegin).toString().toLower();
        while (at < end && isBlank(page[at]))
            ++at;
        QString value;
        if (at < end && page[at] == u'=') {
            ++at;
            while (at < end && isBlank(page[at]))
                ++at;
            if (at < end && (page[at] == u'"' || page[at] == u'\'')) {
                const QChar quote = page[at];
                qsizetype close = page.indexOf(quote, at + 1);
                // The tag was already cut at its first '>', so a value whose closing quote lies
                // beyond it is cut at that '>'.
                if (close < 0 || close > end)
                    close = end;
                value = page.sliced(at + 1, close - at - 1).toString();
                at = close + 1;
            } else {
                const qsizetype valueBegin = at;
                while (at < end && !isBlank(page[at]))
                    ++at;
                value = page.sliced(valueBegin, at - valueBegin).toString();
            }
        }
        // A bare "=" with no name before it yields nothing.
        if (!name.isEmpty())
            attributes.append({name, value});
    }
    return attributes;
}

QString attribute(const QList<std::pair<QString, QString>> &attributes, QStringView name)
{
    for (const auto &[key, value] : attributes) {
        // With a repeated name the first value wins; a missing one gives an empty string.
        if (key == name)
            return value;
    }
    return QString();
}

bool namesFeed(const QList<std::pair<QString, QString>> &attributes)
{
    const QString type = attribute(attributes, u"type").trimmed().toLower();
    if (type != u"application/rss+xml" && type != u"application/atom+xml")
        return false;
    // rel may hold several space-separated words: "Alternate Feed" qualifies.
    const QStringList rel = attribute(attributes, u"rel").toLower().split(u' ', Qt::SkipEmptyParts);
    return rel.contains(u"alternate");
}

} // namespace

QString discoveredFeedAddress(const QString &pageText, const QString &pageAddress)
{
    const QStringView page(pageText);
    for (qsizetype at = page.indexOf(u"<link", 0, Qt::CaseInsensitive); at >= 0;
         at = page.indexOf(u"<link", at + 1, Qt::CaseInsensitive)) {
        const qsizetype nameEnd = at + 5;
        // "<link" must be followed by a blank, which skips tags such as "<linkset" as well as a
        // bare "<link>".
        if (nameEnd >= page.size() || !isBlank(page[nameEnd]))
            continue;
        const qsizetype end = page.indexOf(u'>', nameEnd);
        // With no '>' after this point, no later tag can close either.
        if (end < 0)
            break;
        const auto attributes = attributesOf(page, nameEnd, end);
        if (!namesFeed(attributes))
            continue;
        QString href = attribute(attributes, u"href").trimmed();
        // Only "&amp;" is decoded, so a query with escaped ampersands still resolves.
        href.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (href.isEmpty())
            continue;
        const QUrl found = QUrl(pageAddress).resolved(QUrl(href));
        if (found.scheme() == u"http" || found.scheme() == u"https")
            return found.toString();
    }
    return QString();
}

} // namespace brindle
