#include "feed/rss_forms.h"

#include "feed/feed_dates.h"

#include <QByteArrayView>

#include <algorithm>
#include <string_view>
#include <vector>

namespace brindle {
namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// As QByteArrayView::indexOf takes it: a negative start counts from the end.
std::size_t startAt(QByteArrayView text, qsizetype from)
{
    if (from < 0)
        from = qMax(from + text.size(), qsizetype(0));
    return std::size_t(from);
}

// Searches through the standard library, which looks for the first byte with memchr: a feed
// holds a '<' every few dozen bytes, and each search through QByteArrayView costs a few
// hundred instructions before it starts.
qsizetype find(QByteArrayView text, char c, qsizetype from = 0)
{
    const std::size_t at =
        std::string_view(text.data(), std::size_t(text.size())).find(c, startAt(text, from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

qsizetype find(QByteArrayView text, QByteArrayView pattern, qsizetype from)
{
    const std::size_t at = std::string_view(text.data(), std::size_t(text.size()))
                               .find(std::string_view(pattern.data(), std::size_t(pattern.size())),
                                     startAt(text, from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

bool containsNoCase(QByteArrayView text, QByteArrayView lowerPattern)
{
    for (qsizetype at = find(text, lowerPattern[0]); at >= 0;) {
        qsizetype k = 1;
        while (k < lowerPattern.size() && at + k < text.size() &&
               lowerAscii(text[at + k]) == lowerPattern[k])
            ++k;
        if (k == lowerPattern.size())
            return true;
        at = find(text, lowerPattern[0], at + 1);
    }
    return false;
}

// A tag name compared with a lower-case name, ASCII letters without case.
bool nameIs(QByteArrayView name, QByteArrayView lowerName)
{
    if (name.size() != lowerName.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (lowerAscii(name[i]) != lowerName[i])
            return false;
    }
    return true;
}

struct Edit
{
    qsizetype at;
    qsizetype length; // bytes replaced
    QByteArray text;
};

// A start or end tag: where it is, its name in lower case, whether attributes follow the name.
struct Tag
{
    qsizetype begin = 0;
    qsizetype end = 0; // just after '>'
    qsizetype nameEnd = 0;
    QByteArrayView name; // as written
    bool closing = false;
    bool selfClosing = false;
    bool bare = false; // exactly "<name>" or "</name>"
};

// What one item holds of interest, as byte ranges of element contents.
struct ItemState
{
    bool pubDate = false;
    qsizetype dcDateBegin = -1;
    qsizetype dcDateEnd = -1;
    qsizetype descriptionBegin = -1;
    qsizetype descriptionEnd = -1;
    qsizetype contentBegin = -1;
    qsizetype contentEnd = -1;
};

bool isEmptyDescription(QByteArrayView inner)
{
    QByteArrayView text = inner.trimmed();
    if (text.startsWith("<![CDATA[") && text.endsWith("]]>"))
        text = text.sliced(9, text.size() - 12).trimmed();
    return text.isEmpty();
}

class Mender
{
public:
    explicit Mender(QByteArrayView bytes) : m_text(bytes)
    {
        m_rdfItems = containsNoCase(bytes, "<item rdf");
    }

    std::vector<Edit> run()
    {
        const qsizetype n = m_text.size();
        for (qsizetype at = find(m_text, '<'); at >= 0 && at < n; at = find(m_text, '<', at)) {
            const QByteArrayView rest = m_text.sliced(at);
            if (rest.startsWith("<!--")) {
                at = skipPast(at, "-->");
            } else if (rest.startsWith("<![CDATA[")) {
                at = skipPast(at, "]]>");
            } else if (rest.size() > 1 && (rest[1] == '?' || rest[1] == '!')) {
                ++at;
            } else {
                Tag tag;
                if (!readTag(at, &tag)) {
                    ++at;
                    continue;
                }
                visit(tag);
                at = tag.end;
            }
        }
        std::stable_sort(m_edits.begin(), m_edits.end(),
                         [](const Edit &a, const Edit &b) { return a.at < b.at; });
        return std::move(m_edits);
    }

private:
    qsizetype skipPast(qsizetype at, QByteArrayView end) const
    {
        const qsizetype found = find(m_text, end, at);
        return found < 0 ? -1 : found + end.size();
    }

    bool readTag(qsizetype at, Tag *tag) const
    {
        const qsizetype n = m_text.size();
        qsizetype k = at + 1;
        tag->begin = at;
        tag->closing = k < n && m_text[k] == '/';
        if (tag->closing)
            ++k;
        const qsizetype nameBegin = k;
        while (k < n && !isBlank(m_text[k]) && m_text[k] != '>' && m_text[k] != '/' &&
               m_text[k] != '<')
            ++k;
        if (k == nameBegin || k >= n || m_text[k] == '<')
            return false;
        tag->nameEnd = k;
        tag->name = m_text.sliced(nameBegin, k - nameBegin);
        const qsizetype close = find(m_text, '>', k);
        if (close < 0)
            return false;
        tag->end = close + 1;
        tag->selfClosing = m_text[close - 1] == '/';
        tag->bare = close == k;
        return true;
    }

    void visit(const Tag &tag)
    {
        if (tag.closing) {
            if (!tag.bare) {
                if (!m_text.sliced(tag.nameEnd, tag.end - 1 - tag.nameEnd).trimmed().isEmpty())
                    return; // not a closing tag after all
                m_edits.push_back({tag.nameEnd, tag.end - 1 - tag.nameEnd, QByteArray()});
            }
            closeElement(tag);
            return;
        }
        if (tag.selfClosing)
            return;
        if (nameIs(tag.name, "item")) {
            startItem(tag);
            return;
        }
        if (!m_inItem)
            return;
        if (nameIs(tag.name, "pubdate") && tag.bare)
            m_item.pubDate = true;
        else if (nameIs(tag.name, "dc:date") && m_item.dcDateBegin < 0)
            m_item.dcDateBegin = tag.end;
        else if (nameIs(tag.name, "description") && tag.bare && m_item.descriptionBegin < 0)
            m_item.descriptionBegin = tag.end;
        else if (nameIs(tag.name, "content:encoded") && m_item.contentBegin < 0)
            m_item.contentBegin = tag.end;
    }

    void startItem(const Tag &tag)
    {
        const QByteArrayView attributes = m_text.sliced(tag.nameEnd, tag.end - 1 - tag.nameEnd);
        const bool rdf = attributes.trimmed().size() >= 3 &&
                         lowerAscii(attributes.trimmed()[0]) == 'r' &&
                         lowerAscii(attributes.trimmed()[1]) == 'd' &&
                         lowerAscii(attributes.trimmed()[2]) == 'f';
        if (!tag.bare && !rdf && !m_rdfItems && tag.end - tag.begin > 0)
            m_edits.push_back({tag.begin, tag.end - tag.begin, QByteArrayLiteral("<item>")});
        m_inItem = true;
        m_item = ItemState();
    }

    void closeElement(const Tag &tag)
    {
        if (!m_inItem)
            return;
        if (nameIs(tag.name, "dc:date") && m_item.dcDateBegin >= 0 && m_item.dcDateEnd < 0)
            m_item.dcDateEnd = tag.begin;
        else if (nameIs(tag.name, "description") && m_item.descriptionBegin >= 0 &&
                 m_item.descriptionEnd < 0)
            m_item.descriptionEnd = tag.begin;
        else if (nameIs(tag.name, "content:encoded") && m_item.contentBegin >= 0 &&
                 m_item.contentEnd < 0)
            m_item.contentEnd = tag.begin;
        else if (nameIs(tag.name, "item"))
            endItem(tag.begin);
    }

    QByteArrayView range(qsizetype begin, qsizetype end) const
    {
        return m_text.sliced(begin, end - begin);
    }

    void endItem(qsizetype at)
    {
        m_inItem = false;
        const ItemState &item = m_item;
        if (!item.pubDate && item.dcDateEnd >= 0) {
            const QString date =
                rfc822Date(QString::fromUtf8(range(item.dcDateBegin, item.dcDateEnd)));
            if (!date.isEmpty())
                m_edits.push_back({at, 0, "<pubDate>" + date.toUtf8() + "</pubDate>"});
        }
        if (item.contentEnd < 0)
            return;
        const QByteArrayView content = range(item.contentBegin, item.contentEnd);
        if (isEmptyDescription(content))
            return;
        if (item.descriptionEnd < 0)
            m_edits.push_back({at, 0, "<description>" + content.toByteArray() + "</description>"});
        else if (isEmptyDescription(range(item.descriptionBegin, item.descriptionEnd)))
            m_edits.push_back({item.descriptionBegin, item.descriptionEnd - item.descriptionBegin,
                               content.toByteArray()});
    }

    QByteArrayView m_text;
    bool m_rdfItems = false;
    bool m_inItem = false;
    ItemState m_item;
    std::vector<Edit> m_edits;
};

} // namespace

QByteArray mendRssForms(const QByteArray &bytes)
{
    const std::vector<Edit> edits = Mender(bytes).run();
    if (edits.empty())
        return bytes;
    QByteArray out;
    qsizetype grows = 0;
    for (const Edit &edit : edits)
        grows += edit.text.size();
    out.reserve(bytes.size() + grows);
    qsizetype copied = 0;
    for (const Edit &edit : edits) {
        out.append(QByteArrayView(bytes).sliced(copied, edit.at - copied));
        out.append(edit.text);
        copied = edit.at + edit.length;
    }
    out.append(QByteArrayView(bytes).sliced(copied));
    return out;
}

} // namespace brindle
