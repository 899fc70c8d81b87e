#include "feed/feed_scanner.h"

#include "feed/text_decoding.h"

#include <QVarLengthArray>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle {
namespace {

// One UTF-16 unit in lower case, in ASCII only: tag names are ASCII, and no other character
// may stand for one of their letters (the Kelvin sign is no "k", U+0130 no "i"). One unit maps
// to one unit, so a position found by comparing lowered units is one in the original text.
inline char16_t lowerUnit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

QString lowerUnits(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        out.append(QChar(lowerUnit(ch.unicode())));
    return out;
}

QStringView trimSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

// The first c at or after from, or -1. A feed holds a '<' every few dozen characters, and
// QStringView::indexOf spends more on choosing how to search than on the search at that
// distance: this compares eight units at a time where SSE2 can, one at a time elsewhere.
qsizetype findUnit(QStringView text, char16_t c, qsizetype from)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *at = begin + qBound(qsizetype(0), from, text.size());
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; end - at >= 8; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)) != 0)
            break;
    }
#endif
    for (; at < end; ++at) {
        if (*at == c)
            return at - begin;
    }
    return -1;
}

enum class Case
{
    Ignore, // the text is compared in lower case (the pattern is lower case already)
    Match
};

// A forward search for one fixed pattern (Knuth-Morris-Pratt): it never steps back in the text,
// so a search costs the length of the text it passes over, whatever the text holds. While
// nothing is matched it jumps to the next possible first character with a fast search, which
// in practice is every '<' of the text.
class Finder
{
public:
    Finder(QString pattern, Case mode) : m_pattern(std::move(pattern)), m_mode(mode)
    {
        const qsizetype m = m_pattern.size();
        m_fallback.assign(std::size_t(m), 0);
        qsizetype k = 0;
        for (qsizetype i = 1; i < m; ++i) {
            while (k > 0 && m_pattern[i] != m_pattern[k])
                k = m_fallback[std::size_t(k - 1)];
            if (m_pattern[i] == m_pattern[k])
                ++k;
            m_fallback[std::size_t(i)] = k;
        }
        // Without case a letter stands for two characters; any other character only for
        // itself and can be looked for as is.
        const char16_t first = m > 0 ? m_pattern[0].unicode() : u'\0';
        m_jump = m > 0 && (m_mode == Case::Match || !(first >= u'a' && first <= u'z'));
    }

    qsizetype size() const { return m_pattern.size(); }

    // The position of the first occurrence at or after from, or -1.
    qsizetype find(QStringView text, qsizetype from = 0) const
    {
        const qsizetype m = m_pattern.size();
        const qsizetype n = text.size();
        if (m == 0)
            return from <= n ? from : -1;
        qsizetype matched = 0;
        for (qsizetype i = from; i < n; ++i) {
            if (matched == 0 && m_jump) {
                i = findUnit(text, m_pattern[0].unicode(), i);
                if (i < 0)
                    return -1;
            }
            const char16_t c =
                m_mode == Case::Ignore ? lowerUnit(text[i].unicode()) : text[i].unicode();
            while (matched > 0 && c != m_pattern[matched].unicode())
                matched = m_fallback[std::size_t(matched - 1)];
            if (c == m_pattern[matched].unicode())
                ++matched;
            if (matched == m)
                return i + 1 - m;
        }
        return -1;
    }

    bool occursIn(QStringView text) const { return find(text) >= 0; }

private:
    QString m_pattern;
    Case m_mode;
    std::vector<qsizetype> m_fallback; // length of the longest proper border of each prefix
    bool m_jump = false;
};

// The opening and closing tag of one element name.
struct ElementTags
{
    explicit ElementTags(QStringView name)
        : open(QChar(u'<') + lowerUnits(trimSpaces(name)) + QChar(u'>'), Case::Ignore),
          close(QStringLiteral("</") + lowerUnits(trimSpaces(name)) + QChar(u'>'), Case::Ignore)
    {}

    Finder open;
    Finder close;
};

// The elements of a fixed list of names read in one pass: every '<' of the text is looked at
// once, for all the names' opening and closing tags together, and the first of each counts,
// exactly as separate searches for each tag would find them.
class ElementSet
{
public:
    template <typename Names>
    explicit ElementSet(const Names &names)
    {
        for (const auto &name : names) {
            m_names.push_back(lowerUnits(trimSpaces(QStringView(name))));
            m_longest = std::max(m_longest, m_names.back().size());
        }
    }

    // The value of each element, as elementIn gives it, into values[0 .. number of names).
    void readInto(QStringView text, QString *values) const
    {
        // Room on the stack, set up once per text: this runs for every item of every feed.
        const std::size_t count = m_names.size();
        QVarLengthArray<qsizetype, 32> open(qsizetype(count), -1);
        QVarLengthArray<qsizetype, 32> close(qsizetype(count), -1);
        std::size_t unseen = 2 * count;
        QVarLengthArray<char16_t, 32> tag(m_longest + 1);
        const qsizetype n = text.size();
        for (qsizetype at = findUnit(text, u'<', 0); at >= 0 && unseen > 0;
             at = findUnit(text, u'<', at + 1)) {
            qsizetype k = at + 1;
            const bool closing = k < n && text[k] == u'/';
            if (closing)
                ++k;
            // The tag's name in lower case, up to its '>' (no character lower-cases to '>').
            qsizetype length = 0;
            for (; k < n && text[k] != u'>' && length <= m_longest; ++k)
                tag[length++] = lowerUnit(text[k].unicode());
            if (k >= n || text[k] != u'>')
                continue;
            const QStringView name(tag.constData(), length);
            for (std::size_t i = 0; i < count; ++i) {
                qsizetype &first = closing ? close[i] : open[i];
                if (first < 0 && name == m_names[i]) {
                    first = at;
                    --unseen;
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            const qsizetype start = open[i] < 0 ? -1 : open[i] + m_names[i].size() + 2;
            // The first closing tag of the whole text counts; one before the opening tag ends
            // leaves the element without an end, which reads like a missing element.
            values[i] = start < 0 || close[i] < start
                            ? QString()
                            : trimSpaces(text.sliced(start, close[i] - start)).toString();
        }
    }

private:
    std::vector<QString> m_names;
    qsizetype m_longest = 0;
};

QString elementIn(const ElementTags &tags, QStringView text)
{
    const qsizetype open = tags.open.find(text);
    if (open < 0)
        return QString();
    const qsizetype start = open + tags.open.size();
    // The first closing tag of the whole text counts; one before the opening tag ends leaves
    // the element without an end, which reads like a missing element.
    const qsizetype close = tags.close.find(text);
    if (close < start)
        return QString();
    return trimSpaces(text.sliced(start, close - start)).toString();
}

const Finder &itemEndTag()
{
    static const Finder finder(QStringLiteral("</item>"), Case::Ignore);
    return finder;
}

const Finder &rdfItemStartTag()
{
    static const Finder finder(QStringLiteral("<item rdf"), Case::Ignore);
    return finder;
}

const Finder &itemStartTag(ItemStart start)
{
    static const Finder plain(QStringLiteral("<item>"), Case::Ignore);
    return start == ItemStart::Rdf ? rdfItemStartTag() : plain;
}

// Every occurrence of find removed in one pass, left to right; a removal that joins a new
// occurrence leaves it.
QString removeAll(const QString &text, const QString &find)
{
    const Finder finder(find, Case::Match);
    qsizetype at = finder.find(text);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; at >= 0; at = finder.find(text, copied)) {
        out.append(QStringView(text).sliced(copied, at - copied));
        copied = at + find.size();
    }
    out.append(QStringView(text).sliced(copied));
    return out;
}

} // namespace

QString Get_Element(const QString &name, QStringView text)
{
    return elementIn(ElementTags(name), text);
}

// Chosen once per text: a feed in the RDF form writes its items "<item rdf:about=...>".
ItemStart itemStartOf(QStringView text)
{
    return rdfItemStartTag().occursIn(text) ? ItemStart::Rdf : ItemStart::Plain;
}

QString Item_Start_Tag(QStringView text)
{
    return itemStartOf(text) == ItemStart::Rdf ? QStringLiteral("<item rdf")
                                               : QStringLiteral("<item>");
}

bool Has_Items(QStringView text)
{
    return Has_Items(text, itemStartOf(text));
}

bool Has_Items(QStringView text, ItemStart start)
{
    return itemStartTag(start).occursIn(text) && itemEndTag().occursIn(text);
}

QStringView Feed_Header(QStringView text)
{
    return Feed_Header(text, itemStartOf(text));
}

QStringView Feed_Header(QStringView text, ItemStart start)
{
    const qsizetype at = itemStartTag(start).find(text);
    return at < 0 ? text : text.first(at);
}

ChannelDetails Read_Channel_Details(const QString &header)
{
    static const char16_t *const channelNames[] = {
        u"title",     u"link",    u"description",   u"language",  u"copyright", u"managingeditor",
        u"webmaster", u"pubdate", u"lastbuilddate", u"category",  u"generator", u"docs",
        u"cloud",     u"ttl",     u"rating",        u"textinput", u"skiphours", u"skipdays",
    };
    static const char16_t *const imageNames[] = {u"url",   u"title",  u"link",
                                                 u"width", u"height", u"description"};
    static const ElementSet channelElements(channelNames);
    static const ElementSet imageElements(imageNames);
    static const ElementTags image(u"image");

    // The image has its own title, link and description; they must not be taken for the
    // channel's, so the channel's fields are read from the header without the image block.
    QString channelText = header;
    QStringView imageBlock;
    bool hasImage = false;
    const qsizetype imageStart = image.open.find(header);
    if (imageStart >= 0) {
        const qsizetype imageEnd = image.close.find(header);
        if (imageEnd >= imageStart + image.open.size()) {
            imageBlock =
                QStringView(header).sliced(imageStart, imageEnd + image.close.size() - imageStart);
            channelText = removeAll(header, imageBlock.toString());
            hasImage = true;
        }
    }

    ChannelDetails details;
    channelElements.readInto(channelText, details.fields.data());
    if (hasImage)
        imageElements.readInto(imageBlock, details.fields.data() + std::size(channelNames));
    return details;
}

QList<QStringView> Split_Items(QStringView text)
{
    return Split_Items(text, itemStartOf(text));
}

QList<QStringView> Split_Items(QStringView text, ItemStart form)
{
    const Finder &start = itemStartTag(form);
    const Finder &end = itemEndTag();
    QList<QStringView> blocks;
    qsizetype rest = start.find(text);
    if (rest < 0)
        return blocks;
    // The next start and end tag at or after rest are kept between rounds and looked for again
    // only once rest has passed them, so each tag is found once and the text is read once.
    qsizetype nextStart = rest;
    qsizetype nextEnd = end.find(text, rest);
    while (nextStart >= 0 && nextEnd >= 0) {
        const qsizetype blockEnd = nextEnd + end.size();
        blocks.append(text.sliced(rest, blockEnd - rest));
        rest = blockEnd;
        if (nextStart < rest)
            nextStart = start.find(text, rest);
        nextEnd = nextStart < 0 ? -1 : end.find(text, rest);
    }
    return blocks;
}

ItemDetails Read_Item_Details(QStringView block)
{
    static const ElementSet itemElements = [] {
        std::vector<QString> names;
        for (int i = 0; i < ItemDetails::fieldCount; ++i)
            names.push_back(ItemDetails::elementName(i));
        return ElementSet(names);
    }();
    ItemDetails details;
    itemElements.readInto(block, details.fields.data());
    return details;
}

QString Decode_Feed_Text(const QString &fileText)
{
    return Decode_Entities(Has_UTF8_Marker(fileText) ? Decode_UTF8(fileText) : fileText);
}

} // namespace brindle
