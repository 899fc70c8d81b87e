#include "feed/atom_feed.h"

#include "feed/feed_dates.h"
#include "feed/xml_references.h"
#include "platform/code_page.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <cstring>
#include <vector>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

const QString kAtom10 = u"http://www.w3.org/2005/Atom"_s;
const QString kAtom03 = u"http://purl.org/atom/ns#"_s;
const QString kXmlNamespace = u"http://www.w3.org/XML/1998/namespace"_s;
const QString kXhtml = u"http://www.w3.org/1999/xhtml"_s;
const QString kMedia = u"http://search.yahoo.com/mrss/"_s;

// A text construct: plain text, or markup (HTML) to be shown as such.
struct AtomText
{
    QString value;
    bool markup = false;
};

struct Entry
{
    AtomText title;
    QUrl alternate;
    QUrl firstLink;
    QUrl enclosure;
    AtomText content;
    AtomText summary;
    AtomText mediaDescription; // a video's text, where the entry has no other
    QString published;
    QString updated;
    QString id;
    QString author;
    QString category;
};

struct Channel
{
    AtomText title;
    QUrl link;
    QUrl self;
    AtomText subtitle;
    QString updated;
    QUrl logo;
    QUrl icon;
    QString author;
};

enum class TextKind
{
    Text,
    Html,
    Xhtml,
    Skipped // out of line, base64 or another media type
};

TextKind textKind(const QXmlStreamAttributes &attributes)
{
    // Compared in place: a text construct is read for every title and content of a feed.
    const QStringView type = attributes.value(QLatin1StringView("type")).trimmed();
    const QStringView mode = attributes.value(QLatin1StringView("mode")).trimmed();
    // Only ASCII letters fold: as lower-casing, no other letter becomes one of these.
    const auto is = [](QStringView value, QLatin1StringView what) {
        if (value.size() < what.size())
            return false;
        for (qsizetype k = 0; k < what.size(); ++k) {
            char16_t c = value[k].unicode();
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
            if (c != what[k].unicode())
                return false;
        }
        return true;
    };
    const auto equals = [&](QStringView value, const char *what) {
        const QLatin1StringView expected(what);
        return value.size() == expected.size() && is(value, expected);
    };
    if (attributes.hasAttribute(QLatin1StringView("src")) || equals(mode, "base64"))
        return TextKind::Skipped;
    if (equals(type, "html") || equals(type, "text/html"))
        return TextKind::Html;
    if (equals(type, "xhtml") || equals(type, "application/xhtml+xml"))
        return TextKind::Xhtml;
    if (type.isEmpty() || equals(type, "text") || is(type, QLatin1StringView("text/")))
        return equals(mode, "xml") && type.isEmpty() ? TextKind::Xhtml : TextKind::Text;
    return TextKind::Skipped;
}

class AtomReader
{
public:
    // UTF-8 bytes are read as they are; a text in the code page comes as a string.
    AtomReader(const QByteArray &utf8, const QUrl &address) : m_reader(utf8), m_address(address) {}
    AtomReader(const QString &text, const QUrl &address) : m_reader(text), m_address(address) {}

    // Whether reading stopped at a fault of the document.
    bool failed() const { return m_reader.hasError(); }

    // False when the document is refused or no Atom feed.
    bool read()
    {
        while (!m_reader.atEnd() && !m_reader.isStartElement()) {
            if (m_reader.readNext() == QXmlStreamReader::DTD)
                return false;
        }
        if (!m_reader.isStartElement() || m_reader.name() != u"feed")
            return false;
        m_namespace = m_reader.namespaceUri().toString();
        if (m_namespace != kAtom10 && m_namespace != kAtom03)
            return false;
        const QUrl base = baseFor(m_address);
        while (m_reader.readNextStartElement()) {
            if (m_reader.namespaceUri() != m_namespace) {
                m_reader.skipCurrentElement();
                continue;
            }
            const QStringView name = m_reader.name();
            if (name == u"entry") {
                readEntry(base);
            } else if (name == u"title") {
                channel.title = readText(false);
            } else if (name == u"subtitle" || name == u"tagline") {
                channel.subtitle = readText(true);
            } else if (name == u"updated" || name == u"modified") {
                channel.updated = readPlain();
            } else if (name == u"logo") {
                channel.logo = resolved(base, readPlain());
            } else if (name == u"icon") {
                channel.icon = resolved(base, readPlain());
            } else if (name == u"author" && channel.author.isEmpty()) {
                channel.author = readAuthor();
            } else if (name == u"link") {
                const QString rel = relation();
                const QUrl href = linkHref(base);
                if (rel == u"alternate" && channel.link.isEmpty())
                    channel.link = href;
                else if (rel == u"self" && channel.self.isEmpty())
                    channel.self = href;
            } else {
                m_reader.skipCurrentElement();
            }
        }
        return true;
    }

    Channel channel;
    std::vector<Entry> entries;

private:
    QUrl baseFor(const QUrl &parent) const
    {
        const QStringView base =
            m_reader.attributes().value(kXmlNamespace, QLatin1StringView("base"));
        return base.isEmpty() ? parent : parent.resolved(QUrl(base.trimmed().toString()));
    }

    // No address at all stays none, rather than becoming the base itself.
    static QUrl resolved(const QUrl &base, const QString &href)
    {
        const QString trimmed = href.trimmed();
        return trimmed.isEmpty() ? QUrl() : base.resolved(QUrl(trimmed));
    }

    QString relation() const
    {
        const QString rel =
            m_reader.attributes().value(QLatin1StringView("rel")).toString().trimmed().toLower();
        return rel.isEmpty() ? u"alternate"_s : rel;
    }

    // A link's address, the link element itself consumed.
    QUrl linkHref(const QUrl &parent)
    {
        const QUrl href = resolved(
            baseFor(parent), m_reader.attributes().value(QLatin1StringView("href")).toString());
        m_reader.skipCurrentElement();
        return href;
    }

    void readEntry(const QUrl &feedBase)
    {
        const QUrl base = baseFor(feedBase);
        Entry entry;
        while (m_reader.readNextStartElement()) {
            if (m_reader.namespaceUri() == kMedia && m_reader.name() == u"group") {
                readMediaGroup(&entry);
                continue;
            }
            if (m_reader.namespaceUri() != m_namespace) {
                m_reader.skipCurrentElement();
                continue;
            }
            const QStringView name = m_reader.name();
            if (name == u"title") {
                entry.title = readText(false);
            } else if (name == u"link") {
                const QString rel = relation();
                const QUrl href = linkHref(base);
                if (entry.firstLink.isEmpty())
                    entry.firstLink = href;
                if (rel == u"alternate" && entry.alternate.isEmpty())
                    entry.alternate = href;
                else if (rel == u"enclosure" && entry.enclosure.isEmpty())
                    entry.enclosure = href;
            } else if (name == u"content") {
                entry.content = readText(true);
            } else if (name == u"summary") {
                entry.summary = readText(true);
            } else if (name == u"published" || name == u"issued") {
                entry.published = readPlain();
            } else if (name == u"updated" || name == u"modified") {
                entry.updated = readPlain();
            } else if (name == u"id") {
                entry.id = readPlain().trimmed();
            } else if (name == u"author" && entry.author.isEmpty()) {
                entry.author = readAuthor();
            } else if (name == u"category" && entry.category.isEmpty()) {
                entry.category =
                    m_reader.attributes().value(QLatin1StringView("term")).toString().trimmed();
                m_reader.skipCurrentElement();
            } else {
                m_reader.skipCurrentElement();
            }
        }
        // An entry cut off by an error in the document is not half taken.
        if (!m_reader.hasError())
            entries.push_back(std::move(entry));
    }

    void readMediaGroup(Entry *entry)
    {
        while (m_reader.readNextStartElement()) {
            if (m_reader.namespaceUri() == kMedia && m_reader.name() == u"description" &&
                entry->mediaDescription.value.isEmpty()) {
                const bool html = m_reader.attributes().value(QLatin1StringView("type")) == u"html";
                entry->mediaDescription = {readPlain(), html};
            } else {
                m_reader.skipCurrentElement();
            }
        }
    }

    QString readAuthor()
    {
        QString name;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"name" && name.isEmpty())
                name = readPlain().trimmed();
            else
                m_reader.skipCurrentElement();
        }
        return name;
    }

    // All the text inside the element, markup of child elements left out.
    QString readPlain()
    {
        QString text;
        for (int depth = 1; depth > 0 && !m_reader.atEnd();) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
                text += m_reader.text();
                break;
            case QXmlStreamReader::EntityReference:
                text += u'&' + m_reader.name() + u';';
                break;
            default:
                break;
            }
        }
        return text;
    }

    // The child content of an XHTML construct as markup, its wrapping div left out.
    QString readXhtml()
    {
        QString out;
        bool tagOpen = false; // a start tag written without its '>' yet
        int depth = 1;
        int wrapperDepth = -1;
        const auto closeTag = [&] {
            if (tagOpen)
                out += u'>';
            tagOpen = false;
        };
        while (depth > 0 && !m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                closeTag();
                ++depth;
                if (depth == 2 && wrapperDepth < 0 && m_reader.name() == u"div" &&
                    m_reader.namespaceUri() == kXhtml) {
                    wrapperDepth = depth;
                    break;
                }
                out += u'<' + m_reader.name();
                for (const QXmlStreamAttribute &attribute : m_reader.attributes()) {
                    out += u' ' + attribute.qualifiedName() + u"=\"" +
                           attribute.value().toString().toHtmlEscaped() + u'"';
                }
                tagOpen = true;
                break;
            case QXmlStreamReader::EndElement:
                if (depth == wrapperDepth) {
                    closeTag();
                } else if (depth > 1) {
                    if (tagOpen)
                        out += u"/>";
                    else
                        out += u"</" + m_reader.name() + u'>';
                    tagOpen = false;
                }
                --depth;
                break;
            case QXmlStreamReader::Characters:
                closeTag();
                out += m_reader.text().toString().toHtmlEscaped();
                break;
            case QXmlStreamReader::EntityReference:
                closeTag();
                out += u'&' + m_reader.name() + u';';
                break;
            default:
                break;
            }
        }
        return out;
    }

    // A text construct; as markup (HTML) when asMarkup, else as text (a title).
    AtomText readText(bool asMarkup)
    {
        switch (textKind(m_reader.attributes())) {
        case TextKind::Skipped:
            m_reader.skipCurrentElement();
            return {};
        case TextKind::Html:
            return {readPlain(), true};
        case TextKind::Xhtml:
            if (asMarkup)
                return {readXhtml(), true};
            return {readPlain().simplified(), false};
        case TextKind::Text:
            break;
        }
        return {readPlain(), false};
    }

    QXmlStreamReader m_reader;
    QUrl m_address;
    QString m_namespace;
};

// The element names the reader of the written feed looks for, as tags it would take for its
// own: such a tag inside a value is written with its '<' as a reference the reader leaves.
bool isReaderTag(QStringView text, qsizetype at)
{
    static const char *const names[] = {
        "item",           "title",     "link",    "description",   "language",  "copyright",
        "managingeditor", "webmaster", "pubdate", "lastbuilddate", "category",  "generator",
        "docs",           "cloud",     "ttl",     "rating",        "textinput", "skiphours",
        "skipdays",       "image",     "url",     "width",         "height",    "author",
        "comments",       "enclosure", "guid",    "source",        "thumb",     "homepage",
        "releasedate"};
    qsizetype k = at + 1;
    if (k < text.size() && text[k] == u'/')
        ++k;
    // The name in lower case, as long as it could be one of them.
    char name[16];
    int length = 0;
    for (; k < text.size() && length < int(sizeof name); ++k, ++length) {
        const char16_t c = text[k].unicode();
        if (c >= u'A' && c <= u'Z')
            name[length] = char(c + (u'a' - u'A'));
        else if (c >= u'a' && c <= u'z')
            name[length] = char(c);
        else
            break;
    }
    if (k >= text.size())
        return false;
    const QStringView after = text.sliced(k);
    if (length == 4 && std::memcmp(name, "item", 4) == 0 &&
        after.startsWith(u" rdf", Qt::CaseInsensitive))
        return true;
    if (after.front() != u'>')
        return false;
    for (const char *candidate : names) {
        if (std::strlen(candidate) == std::size_t(length) &&
            std::memcmp(candidate, name, std::size_t(length)) == 0)
            return true;
    }
    return false;
}

// Whether the value has more than white space, as a value worth an element.
bool hasText(QStringView value)
{
    for (const QChar c : value) {
        if (!c.isSpace())
            return true;
    }
    return false;
}

// How a value becomes element text.
enum class Form
{
    AsIs,         // markup or text as it is, a reader's tag with its '<' as a reference
    TextAsTitle,  // plain text: every '<' as a reference, shown as '<' after decoding
    TextAsMarkup, // plain text as HTML: its markup characters escaped first
};

// Appends the value as XML element text. Characters XML 1.0 cannot carry (controls other
// than tab and line ends, U+FFFE, U+FFFF) are left out; '<', '>', '&' and '"' are escaped.
void appendEscaped(QString &out, QStringView value, Form form)
{
    const char16_t *const data = value.utf16();
    const qsizetype size = value.size();
    qsizetype copied = 0;
    const auto copyUpTo = [&](qsizetype at) {
        if (at > copied)
            out.append(reinterpret_cast<const QChar *>(data + copied), at - copied);
        copied = at + 1;
    };
    const bool asMarkup = form == Form::TextAsMarkup;
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t c = data[at];
        if (c > u'>' && c < 0xFFFE)
            continue;
        switch (c) {
        case u'<':
            copyUpTo(at);
            if (asMarkup)
                out += u"&amp;lt;";
            else if (form == Form::TextAsTitle || isReaderTag(value, at))
                out += u"&amp;#60;";
            else
                out += u"&lt;";
            break;
        case u'>':
            copyUpTo(at);
            out += asMarkup ? QStringView(u"&amp;gt;") : QStringView(u"&gt;");
            break;
        case u'&':
            copyUpTo(at);
            out += asMarkup ? QStringView(u"&amp;amp;") : QStringView(u"&amp;");
            break;
        case u'"':
            copyUpTo(at);
            out += asMarkup ? QStringView(u"&amp;quot;") : QStringView(u"&quot;");
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            break;
        default:
            if (c < 0x20 || c >= 0xFFFE)
                copyUpTo(at);
            break;
        }
    }
    copyUpTo(size);
}

// Writes the RSS text by hand: the values are few and short, and a general XML writer's
// work per character and per call was most of the conversion's time.
class RssWriter
{
public:
    RssWriter(QString *out, const QUrl &base) : m_out(*out), m_base(base) {}

    void write(const Channel &channel, const std::vector<Entry> &entries)
    {
        m_out += u"<rss version=\"2.0\"><channel>";
        const qsizetype channelStart = m_out.size();
        putTitle(channel.title);
        put(u"link", address(channel.link));
        putHtml(u"description", channel.subtitle);
        put(u"lastBuildDate", rfc822Date(channel.updated));
        const QUrl image = channel.logo.isEmpty() ? channel.icon : channel.logo;
        if (!image.isEmpty()) {
            m_out += u"<image>";
            put(u"url", address(image));
            putTitle(channel.title);
            put(u"link", address(channel.link));
            m_out += u"</image>";
        }
        for (const Entry &entry : entries)
            writeItem(entry, channel.author);
        if (m_out.size() == channelStart) {
            // An element without content is closed in its start tag.
            m_out.chop(1);
            m_out += u"/></rss>\n";
        } else {
            m_out += u"</channel></rss>\n";
        }
    }

private:
    void writeItem(const Entry &entry, const QString &feedAuthor)
    {
        m_out += u"\n<item>"; // a line per item, for whoever reads the file
        const qsizetype itemStart = m_out.size();
        putTitle(entry.title);
        put(u"link", address(entry.alternate.isEmpty() ? entry.firstLink : entry.alternate));
        put(u"guid", entry.id);
        put(u"pubDate", rfc822Date(entry.published.isEmpty() ? entry.updated : entry.published));
        put(u"author", entry.author.isEmpty() ? feedAuthor : entry.author);
        put(u"category", entry.category);
        put(u"enclosure", address(entry.enclosure));
        const AtomText &body = hasText(entry.content.value)   ? entry.content
                               : hasText(entry.summary.value) ? entry.summary
                                                              : entry.mediaDescription;
        putHtml(u"description", body);
        if (m_out.size() == itemStart) {
            m_out.chop(1);
            m_out += u"/>";
        } else {
            m_out += u"</item>";
        }
    }

    QString address(const QUrl &url) const
    {
        if (url.isEmpty())
            return QString();
        return (url.isRelative() ? m_base.resolved(url) : url).toString();
    }

    void put(QStringView name, QStringView value, Form form = Form::AsIs)
    {
        if (!hasText(value))
            return;
        m_out += u'<';
        m_out += name;
        m_out += u'>';
        appendEscaped(m_out, value, form);
        m_out += u"</";
        m_out += name;
        m_out += u'>';
    }

    // A plain-text title keeps a '<' as the character it is, also after the reader decodes
    // the feed's entities: as a reference, which the title's display and the page both show
    // as '<'.
    void putTitle(const AtomText &title)
    {
        put(u"title", title.value, title.markup ? Form::AsIs : Form::TextAsTitle);
    }

    void putHtml(QStringView name, const AtomText &text)
    {
        put(name, text.value, text.markup ? Form::AsIs : Form::TextAsMarkup);
    }

    QString &m_out;
    QUrl m_base;
};

} // namespace

bool startsAsAtom(QByteArrayView bytes)
{
    qsizetype at = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        at = 3;
    while (true) {
        at = bytes.indexOf('<', at);
        if (at < 0 || at + 1 >= bytes.size())
            return false;
        const QByteArrayView rest = bytes.sliced(at);
        if (rest.startsWith("<!--")) {
            const qsizetype end = bytes.indexOf("-->", at);
            if (end < 0)
                return false;
            at = end + 3;
        } else if (rest[1] == '?' || rest[1] == '!') {
            ++at;
        } else {
            break;
        }
    }
    qsizetype end = at + 1;
    while (end < bytes.size() && bytes[end] != '>' && bytes[end] != '/' && bytes[end] != ' ' &&
           bytes[end] != '\t' && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    const QByteArrayView name = bytes.sliced(at + 1, end - at - 1);
    const qsizetype colon = name.lastIndexOf(':');
    return name.sliced(colon + 1) == "feed";
}

QByteArray atomToRss(const QByteArray &bytes, bool utf8, const QString &address)
{
    const auto makeReader = [&](const QByteArray &document) {
        return utf8 ? AtomReader(document, QUrl(address))
                    : AtomReader(codepage::toText(document), QUrl(address));
    };
    AtomReader reader = makeReader(bytes);
    if (!reader.read())
        return QByteArray();
    Channel channel = std::move(reader.channel);
    std::vector<Entry> entries = std::move(reader.entries);
    // A hand-made feed may use '&' as HTML allows: read again with the '&'s made XML, and
    // keep whichever reading got further.
    if (reader.failed()) {
        AtomReader mended = makeReader(withHtmlReferencesMended(bytes));
        if (mended.read() && mended.entries.size() > entries.size()) {
            channel = std::move(mended.channel);
            entries = std::move(mended.entries);
        }
    }
    // Without the feed's own address, links resolve against where the feed says it lives.
    QUrl base(address);
    if (base.isRelative() && !channel.self.isRelative())
        base = channel.self;
    QString out = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"_s;
    out.reserve(bytes.size() + 4096);
    RssWriter(&out, base).write(channel, entries);
    return out.toUtf8();
}

} // namespace brindle
