/*
 * Turns page templates into HTML page files. A template comes from the subscription's own folder
 * when it holds one, otherwise from the built-in defaults. Placeholders are then replaced in a
 * fixed order. A small markup state machine tells whether each occurrence stands inside a tag,
 * where the value is escaped as an attribute value. Item GUIDs and thumbnails are first turned
 * into markup. Built-in pages get a dark colour-scheme style, and on writing, characters the code
 * page cannot hold become numeric character references.
 */
#include "pages/templates.h"

#include "core/file_helpers.h"
#include "pages/custom_display.h"
#include "platform/code_page.h"

#include <array>
#include <utility>

namespace brindle {
namespace {

// In the order of replacement: a placeholder inside a value inserted earlier is replaced when
// its own turn comes.
constexpr std::array<std::pair<const char16_t *, ChannelDetails::Field>, ChannelDetails::fieldCount>
    kChannelPlaceholders = {{
        {u"[CHANNEL_TITLE]", ChannelDetails::Title},
        {u"[CHANNEL_LINK]", ChannelDetails::Link},
        {u"[CHANNEL_DESCRIPTION]", ChannelDetails::Description},
        {u"[CHANNEL_LANGUAGE]", ChannelDetails::Language},
        {u"[CHANNEL_COPYRIGHT]", ChannelDetails::Copyright},
        {u"[CHANNEL_MANAGINGEDITOR]", ChannelDetails::ManagingEditor},
        {u"[CHANNEL_WEBSMASTER]", ChannelDetails::WebMaster},
        {u"[CHANNEL_PUBDATE]", ChannelDetails::PubDate},
        {u"[CHANNEL_LASTBUILDDATE]", ChannelDetails::LastBuildDate},
        {u"[CHANNEL_CATEGORY]", ChannelDetails::Category},
        {u"[CHANNEL_GENERATOR]", ChannelDetails::Generator},
        {u"[CHANNEL_DOCS]", ChannelDetails::Docs},
        {u"[CHANNEL_CLOUD]", ChannelDetails::Cloud},
        {u"[CHANNEL_TTL]", ChannelDetails::TTL},
        {u"[CHANNEL_RATING]", ChannelDetails::Rating},
        {u"[CHANNEL_TEXTINPUT]", ChannelDetails::TextInput},
        {u"[CHANNEL_SKIPHOURS]", ChannelDetails::SkipHours},
        {u"[CHANNEL_SKIPDAYS]", ChannelDetails::SkipDays},
        {u"[CHANNEL_IMAGE_URL]", ChannelDetails::ImageURL},
        {u"[CHANNEL_IMAGE_TITLE]", ChannelDetails::ImageTitle},
        {u"[CHANNEL_IMAGE_LINK]", ChannelDetails::ImageLink},
        {u"[CHANNEL_IMAGE_WIDTH]", ChannelDetails::ImageWidth},
        {u"[CHANNEL_IMAGE_HEIGHT]", ChannelDetails::ImageHeight},
        {u"[CHANNEL_IMAGE_DESCRIPTION]", ChannelDetails::ImageDescription},
    }};

// The same order rule applies here: [TITLE] comes first, so a title holding the text "[LINK]"
// later gets the link put in its place.
constexpr std::array<std::pair<const char16_t *, ItemDetails::Field>, ItemDetails::fieldCount>
    kItemPlaceholders = {{
        {u"[TITLE]", ItemDetails::Title},
        {u"[LINK]", ItemDetails::Link},
        {u"[DESCRIPTION]", ItemDetails::Description},
        {u"[AUTHOR]", ItemDetails::Author},
        {u"[CATEGORY]", ItemDetails::Category},
        {u"[COMMENTS]", ItemDetails::Comments},
        {u"[ENCLOSURE]", ItemDetails::Enclosure},
        {u"[GUID]", ItemDetails::GUID},
        {u"[PUBDATE]", ItemDetails::PubDate},
        {u"[SOURCE]", ItemDetails::Source},
        {u"[HOMEPAGE]", ItemDetails::Homepage},
        {u"[RELEASEDATE]", ItemDetails::Releasedate},
        {u"[THUMB]", ItemDetails::Thumb},
    }};

// Shared by both default templates. Its uppercase <HEAD> is still found by withColourSchemes,
// which searches without regard to case.
QString defaultHead()
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
                          "<HTML><HEAD><style type=\"text/css\"><!--"
                          "body {}"
                          ".style1 {"
                          "   font-size: 12px;"
                          "   font-family: Verdana, Arial, Helvetica, sans-serif;"
                          "}"
                          "--></style></HEAD><BODY class=\"style1\">");
}

// Writes a decimal reference; for example U+1F600 becomes "&#128512;" and a tab becomes "&#9;".
void appendReference(QString &out, char32_t codePoint)
{
    out += QStringLiteral("&#") + QString::number(quint32(codePoint)) + u';';
}

// Where a template's text stands: between tags, inside a tag, or inside a quoted attribute
// value. Good enough for templates and feed markup; it errs towards "inside a tag".
class MarkupState
{
public:
    bool insideTag() const { return m_state != State::Text; }
    // ch is the current character and next the one after it, or a null QChar at the end. '<' opens
    // a tag only before a letter, '/', '!' or '?', so "a < b" stays text. Inside quotes, a '>'
    // does not end the tag.
    void step(QChar ch, QChar next)
    {
        switch (m_state) {
        case State::Text:
            if (ch == u'<' && (next.isLetter() || next == u'/' || next == u'!' || next == u'?'))
                m_state = State::Tag;
            break;
        case State::Tag:
            if (ch == u'"')
                m_state = State::DoubleQuoted;
            else if (ch == u'\'')
                m_state = State::SingleQuoted;
            else if (ch == u'>')
                m_state = State::Text;
            break;
        case State::DoubleQuoted:
            if (ch == u'"')
                m_state = State::Tag;
            break;
        case State::SingleQuoted:
            if (ch == u'\'')
                m_state = State::Tag;
            break;
        }
    }

private:
    enum class State
    {
        Text,
        Tag,
        DoubleQuoted,
        SingleQuoted
    };
    State m_state = State::Text;
};

// Every occurrence of the placeholder replaced by the value; where an occurrence stands inside
// a tag, the value is escaped so that it cannot end the attribute it is placed in.
QString replacePlaceholder(const QString &page, const QString &placeholder, const QString &value)
{
    // With no occurrence, the page is returned without building a copy.
    qsizetype at = page.indexOf(placeholder);
    if (at < 0)
        return page;
    // Built at most once, at the first occurrence inside a tag, and reused for the rest.
    QString escaped;
    QString out;
    out.reserve(page.size() + value.size());
    MarkupState state;
    qsizetype scanned = 0;
    // The state steps only over the text between occurrences; the placeholder's own characters are
    // skipped. For example, in `<img alt="[TITLE]">` the state at the placeholder is DoubleQuoted,
    // so the value is escaped.
    for (; at >= 0; at = page.indexOf(placeholder, scanned)) {
        const qsizetype from = scanned;
        for (; scanned < at; ++scanned)
            state.step(page[scanned], scanned + 1 < page.size() ? page[scanned + 1] : QChar());
        out += QStringView(page).mid(from, at - from);
        if (state.insideTag()) {
            if (escaped.isNull())
                escaped = escapeAttributeValue(value);
            out += escaped;
        } else {
            out += value;
        }
        scanned = at + placeholder.size();
    }
    out += QStringView(page).mid(scanned);
    return out;
}

} // namespace

// The details table is replaced last, so placeholder text inside it stays literal.
QString FILL_Channel_Template(const QString &templateText, const ChannelPageValues &values)
{
    QString page = templateText;
    for (const auto &[placeholder, field] : kChannelPlaceholders)
        page = replacePlaceholder(page, QString::fromUtf16(placeholder), values.channel[field]);
    return replacePlaceholder(page, QStringLiteral("[CHANNEL_DETAILS]"), values.details);
}

QString FILL_Item_Template(const QString &templateText, const ItemDetails &item)
{
    ItemDetails values = item;
    QString &guid = values[ItemDetails::GUID];
    if (guid.toLower().contains(u"http://"))
        guid = QStringLiteral("<a href=\"") + escapeAttributeValue(guid) + QStringLiteral("\">") +
               guid + QStringLiteral("</a>");
    QString &thumb = values[ItemDetails::Thumb];
    if (!thumb.isEmpty())
        thumb = QStringLiteral("<img src=\"") + escapeAttributeValue(thumb) + QStringLiteral("\">");

    QString page = templateText;
    for (const auto &[placeholder, field] : kItemPlaceholders)
        page = replacePlaceholder(page, QString::fromUtf16(placeholder), values[field]);
    return page;
}

// Quotes and angle brackets become named or numeric entities. The backtick and whitespace become
// numeric references, and every other character, '&' included, passes as it is. For example, `a
// "b"` becomes `a&#32;&quot;b&quot;`.
QString escapeAttributeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value) {
        switch (ch.unicode()) {
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'`':
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
        case u'\f':
            // These end a value written without quotes; as references they stay in it.
            appendReference(out, ch.unicode());
            break;
        default:
            out += ch;
        }
    }
    return out;
}

QString DEFAULT_Item_Template()
{
    return defaultHead() + QStringLiteral("[DESCRIPTION]<br><br>[THUMB]<br><Br>[AUTHOR]<br>[GUID]"
                                          "</BODY></HTML>");
}

QString DEFAULT_Subscription_Template()
{
    return defaultHead() + QStringLiteral("[CHANNEL_DETAILS]<br></BODY></HTML>");
}

QString NO_Right_Click_Script()
{
    // Browsers that still know document.all get the context menu cancelled directly; the others
    // get buttons 2 and 3 swallowed on mouse-down (document.layers) or mouse-up. Current engines
    // treat document.all as false, so the context-menu handler is installed for them too and
    // cancels the event itself: the menu never appears.
    return QStringLiteral(
        "<script language=\"JavaScript\" type=\"text/JavaScript\">"
        "var message=\"\";"
        "function clickIE(e){if(e&&e.preventDefault){e.preventDefault();}return false;}"
        "function clickNS(e){if(document.layers||(document.getElementById&&!document.all)){"
        "if(e&&(e.which==2||e.which==3)){if(e.preventDefault){e.preventDefault();}"
        "return false;}}return true;}"
        "if(document.layers){document.captureEvents(Event.MOUSEDOWN);"
        "document.onmousedown=clickNS;}"
        "else{document.onmouseup=clickNS;}"
        "document.oncontextmenu=clickIE;"
        "</script>");
}

// The identifier is appended directly, so customFolder must end with a separator: "/data/custom/"
// and "8F99" give "/data/custom/8F99/".
QString subscriptionFolder(const QString &customFolder, const QString &siteId)
{
    return customFolder + siteId + u'/';
}

// The style goes right after the first "<head>", matched without regard to case, whose six
// characters explain the +6. A page with no head gets it at its very start.
QString withColourSchemes(const QString &page)
{
    static const QString style = QStringLiteral(
        "<meta name=\"color-scheme\" content=\"light dark\"><style type=\"text/css\">"
        "@media (prefers-color-scheme: dark) {"
        " body { background: #202124; color: #e8eaed; } a { color: #8ab4f8; } }</style>");
    const qsizetype head = page.indexOf(QStringLiteral("<head>"), 0, Qt::CaseInsensitive);
    QString result = page;
    return result.insert(head < 0 ? 0 : head + 6, style);
}

QString templateFileName(TemplateKind kind)
{
    return kind == TemplateKind::Item ? QStringLiteral("item_main.htm")
                                      : QStringLiteral("sub_main.htm");
}

// own is true only when fileInsideFolder finds the template. The folder is then the
// subscription's, so the page file is written beside that template; the defaults are written into
// customFolder.
PageTemplate choosePageTemplate(const QString &customFolder, const QString &siteId,
                                TemplateKind kind)
{
    const QString folder = subscriptionFolder(customFolder, siteId);
    const QString own = fileInsideFolder(folder, templateFileName(kind));
    if (!own.isEmpty())
        return {ReadTextFile(own), folder, true};
    return {kind == TemplateKind::Item ? DEFAULT_Item_Template() : DEFAULT_Subscription_Template(),
            customFolder, false};
}

// Returns the text itself when every character maps to a code-page byte. Otherwise a surrogate
// pair becomes one reference to its combined code point, a lone surrogate becomes "&#65533;", and
// any other unmapped character becomes its own reference.
QString withCharacterReferences(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && codepage::toByte(text[i]) >= 0)
        ++i;
    if (i == text.size())
        return text; // the usual case: nothing to change

    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (codepage::toByte(ch) >= 0) {
            out += ch;
        } else if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendReference(out, QChar::surrogateToUcs4(ch, text[i + 1]));
            ++i;
        } else if (ch.isSurrogate()) {
            appendReference(out, QChar::ReplacementCharacter);
        } else {
            appendReference(out, ch.unicode());
        }
    }
    return out;
}

// Returns WriteTextFile's result; the callers in this document ignore it.
qint32 writePageFile(const QString &path, const QString &text)
{
    return WriteTextFile(path, withCharacterReferences(text));
}

} // namespace brindle
