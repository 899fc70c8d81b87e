/*
 * Builds an OPML 2.0 document in memory from the subscription store. It first maps each listed
 * group to its name, leaving out unnamed groups, and sorts every site into its group's list or a
 * top-level list. It then writes a head with a title and the current UTC time. Next comes one
 * outline per named group, in group-list order, holding its subscriptions, and last the ungrouped
 * subscriptions. Every text written passes through xmlSafe.
 */
#include "extras/opml_export.h"

#include "core/subscription_store.h"
#include "feed/feed_address.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QXmlStreamWriter>

namespace brindle {
using namespace Qt::StringLiterals;

namespace {

// XML 1.0 has no way to write most control characters, not even as references: they go.
QString xmlSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // At 0x20 and above, everything is kept except U+FFFE and U+FFFF. Below 0x20, only tab,
        // line feed and carriage return survive. Surrogate halves are kept one by one, so pairs
        // pass through whole.
        if (code >= 0x20 ? (code != 0xFFFE && code != 0xFFFF)
                         : (code == u'\t' || code == u'\n' || code == u'\r'))
            safe += c;
    }
    return safe;
}

void writeSubscription(QXmlStreamWriter &xml, const SubscriptionStore &subscriptions,
                       const QString &siteId)
{
    const QString title = xmlSafe(subscriptions.Site_Title(siteId));
    xml.writeEmptyElement(u"outline"_s);
    xml.writeAttribute(u"type"_s, u"rss"_s);
    xml.writeAttribute(u"text"_s, title);
    xml.writeAttribute(u"title"_s, title);
    // A list to hand on: a password in the address stays behind.
    xml.writeAttribute(u"xmlUrl"_s, xmlSafe(addressWithoutPassword(
                                        subscriptions.siteValue(siteId, u"RSS URL"_s).toText())));
    const QString link = subscriptions.siteValue(siteId, u"CHANNEL Link"_s).toText();
    // An empty channel link leaves out htmlUrl entirely rather than writing an empty attribute.
    if (!link.isEmpty())
        xml.writeAttribute(u"htmlUrl"_s, xmlSafe(link));
}

} // namespace

QByteArray exportOpml(const SubscriptionStore &subscriptions)
{
    const QStringList groupIds = subscriptions.groupIds();
    QHash<QString, QString> groupNames;
    for (const QString &groupId : groupIds) {
        const QString name = subscriptions.groupValue(groupId, u"Name"_s).toText();
        // If a group id appears twice in the list, the first name seen is kept.
        if (!name.isEmpty() && !groupNames.contains(groupId))
            groupNames.insert(groupId, name);
    }
    QHash<QString, QStringList> members; // by group, in list order
    QStringList ungrouped;
    for (const QString &siteId : subscriptions.siteIds()) {
        const QString groupId = subscriptions.siteValue(siteId, u"Group"_s).toText();
        // A site whose Group is empty, unlisted or unnamed goes to the top level.
        if (groupNames.contains(groupId))
            members[groupId] << siteId;
        else
            ungrouped << siteId;
    }

    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(u"opml"_s);
    xml.writeAttribute(u"version"_s, u"2.0"_s);
    xml.writeStartElement(u"head"_s);
    xml.writeTextElement(u"title"_s, u"Brindle subscriptions"_s);
    // QLocale::c() keeps the day and month names English whatever the user's locale, e.g. "Mon, 03
    // Jun 2024 09:05:00 GMT".
    xml.writeTextElement(u"dateCreated"_s,
                         QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                               u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s));
    xml.writeEndElement();
    xml.writeStartElement(u"body"_s);
    for (const QString &groupId : groupIds) {
        if (!groupNames.contains(groupId))
            continue;
        // take() removes the entry, so a second listing of the same group id fails the contains()
        // check above and writes no second outline.
        const QString name = xmlSafe(groupNames.take(groupId)); // a doubled list entry once
        xml.writeStartElement(u"outline"_s);
        xml.writeAttribute(u"text"_s, name);
        xml.writeAttribute(u"title"_s, name);
        for (const QString &siteId : members.value(groupId))
            writeSubscription(xml, subscriptions, siteId);
        xml.writeEndElement();
    }
    for (const QString &siteId : ungrouped)
        writeSubscription(xml, subscriptions, siteId);
    xml.writeEndElement(); // body
    xml.writeEndElement(); // opml
    xml.writeEndDocument();
    return document;
}

} // namespace brindle
