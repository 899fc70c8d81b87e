#include "feed/text_decoding.h"

#include "platform/code_page.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

bool Has_UTF8_Marker(const QString &text)
{
    // The text is byte per character: no character of the code page but A-Z lower-cases to
    // ASCII, so a case-blind search finds exactly what lower-casing the whole text would.
    return text.contains(u"encoding=\"utf-8", Qt::CaseInsensitive);
}

QString Decode_UTF8(const QString &text)
{
    QByteArray bytes = codepage::toBytes(text);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // The byte-order mark is text of the file here: keep it rather than drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

namespace {

using Text = std::u16string;
using View = std::u16string_view;

View view(const QString &text)
{
    return View(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

QString toQString(View text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

qsizetype indexOf(View text, View find, std::size_t from)
{
    return QStringView(text.data(), qsizetype(text.size()))
        .indexOf(QStringView(find.data(), qsizetype(find.size())), qsizetype(from));
}

// Writes into out the text with every occurrence of find replaced again and again, the first
// occurrence being at `at`. The replacement must not contain find.
//
// The output never holds an occurrence, so the leftmost occurrence of the whole text is either
// found ahead in the input or completed by the last character appended. Each one is dropped
// and the replacement read again ahead of the rest of the input, exactly as a fresh search from
// the start would meet it. Only the characters near a replacement are looked at one by one;
// the stretches between occurrences are copied whole.
void replaceRepeatedInto(View in, View find, View replacement, qsizetype at, Text &out)
{
    const std::size_t m = find.size();
    out.clear();
    out.reserve(in.size());
    Text pending; // replacement characters still to read, the next one at the back
    std::size_t next = 0;
    while (true) {
        out.append(in.substr(next, std::size_t(at) - next));
        next = std::size_t(at) + m;
        pending.assign(replacement.rbegin(), replacement.rend());
        // One by one through the replacement and the m - 1 input characters after it.
        std::size_t readAlone = 0;
        while (!pending.empty() || (readAlone < m - 1 && next < in.size())) {
            char16_t ch;
            if (!pending.empty()) {
                ch = pending.back();
                pending.pop_back();
            } else {
                ch = in[next++];
                ++readAlone;
            }
            out.push_back(ch);
            if (ch == find.back() && out.size() >= m && View(out).substr(out.size() - m) == find) {
                out.resize(out.size() - m);
                pending.append(replacement.rbegin(), replacement.rend());
                readAlone = 0;
            }
        }
        // The input characters read alone may start the next occurrence: search from them,
        // and take them back out of the output when one does.
        at = next < in.size() ? indexOf(in, find, next - readAlone) : -1;
        if (at < 0)
            break;
        if (std::size_t(at) < next) {
            out.resize(out.size() - (next - std::size_t(at)));
            next = std::size_t(at);
        }
    }
    out.append(in.substr(next));
}

constexpr int kFirstCode = 33;
constexpr int kLastCode = 255;
constexpr int kReferenceLength = 6; // &#ddd;

using Node = qint32; // feeds are capped far below 2^31 characters

// The text as a linked list of characters, so that each replacement is constant work.
class CharList
{
public:
    explicit CharList(View text) : m_nodes(new Entry[text.size()])
    {
        const Node n = Node(text.size());
        for (Node i = 0; i < n; ++i)
            m_nodes[i] = {text[std::size_t(i)], i + 1 < n ? i + 1 : -1, i - 1};
    }

    // Turns the reference starting at node into one character.
    void collapse(Node start, char16_t ch)
    {
        Node after = start;
        for (int r = 0; r < kReferenceLength; ++r)
            after = m_nodes[after].next;
        m_nodes[start].ch = ch;
        m_nodes[start].next = after;
        if (after >= 0)
            m_nodes[after].prev = start;
    }

    Node previous(Node node) const { return m_nodes[node].prev; }

    // The code of a reference &#ddd; starting at node, or -1.
    int referenceAt(Node node) const
    {
        int code = 0;
        for (int k = 0; k < kReferenceLength; ++k) {
            if (node < 0)
                return -1;
            const char16_t c = m_nodes[node].ch;
            const bool fits = k == 0   ? c == u'&'
                              : k == 1 ? c == u'#'
                              : k == 5 ? c == u';'
                                       : c >= u'0' && c <= u'9';
            if (!fits)
                return -1;
            if (k >= 2 && k <= 4)
                code = code * 10 + (c - u'0');
            node = m_nodes[node].next;
        }
        return (code >= kFirstCode && code <= kLastCode) ? code : -1;
    }

    void writeTo(Text &out) const
    {
        out.clear();
        for (Node node = 0; node >= 0; node = m_nodes[node].next)
            out.push_back(m_nodes[node].ch);
    }

private:
    struct Entry
    {
        char16_t ch;
        Node next;
        Node prev;
    };
    std::unique_ptr<Entry[]> m_nodes;
};

// The code of a reference &#ddd; at position i of a plain text, or -1.
int referenceIn(View text, std::size_t i)
{
    if (i + kReferenceLength > text.size() || text[i] != u'&' || text[i + 1] != u'#' ||
        text[i + 5] != u';')
        return -1;
    int code = 0;
    for (std::size_t k = 2; k <= 4; ++k) {
        const char16_t c = text[i + k];
        if (c < u'0' || c > u'9')
            return -1;
        code = code * 10 + (c - u'0');
    }
    return (code >= kFirstCode && code <= kLastCode) ? code : -1;
}

bool canFormReference(char16_t c)
{
    return c == u'&' || c == u'#' || c == u';' || (c >= u'0' && c <= u'9');
}

// Codes run upward and each runs one pass over the text, so a reference formed by a replacement
// is decoded later exactly when its code is higher than the one that formed it. References of
// any codes never overlap (only their first character is '&'), so each one found stays intact
// until its own code's turn, and the codes can be worked off from per-code lists.
// False when the text holds no reference.
bool decodeNumericReferencesInto(View in, Text &out)
{
    if (in.size() >= std::size_t(std::numeric_limits<Node>::max()))
        return false;
    std::array<std::vector<Node>, kLastCode + 1> pending;
    bool any = false;
    for (qsizetype i = indexOf(in, u"&#", 0); i >= 0; i = indexOf(in, u"&#", std::size_t(i) + 1)) {
        const int code = referenceIn(in, std::size_t(i));
        if (code >= 0) {
            pending[std::size_t(code)].push_back(Node(i));
            any = true;
        }
    }
    if (!any)
        return false;

    CharList list(in);
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const char16_t produced = codepage::toChar(static_cast<unsigned char>(code)).unicode();
        const std::vector<Node> &starts = pending[std::size_t(code)];
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const Node start = starts[k];
            list.collapse(start, produced);
            if (!canFormReference(produced))
                continue;
            Node candidate = start;
            for (int back = 0; back < kReferenceLength && candidate >= 0; ++back) {
                const int formed = list.referenceAt(candidate);
                if (formed > code) {
                    pending[std::size_t(formed)].push_back(candidate);
                    break;
                }
                if (formed >= 0)
                    break; // formed during this pass or for a code already done: stays
                candidate = list.previous(candidate);
            }
        }
    }
    list.writeTo(out);
    return true;
}

} // namespace

QString Replace_Repeated(const QString &text, const QString &find, const QString &replacement)
{
    const qsizetype at = text.indexOf(find);
    if (find.isEmpty() || at < 0)
        return text;
    if (replacement.contains(find)) {
        // Searching again from the start would never end: replace what is there once.
        QString once = text;
        return once.replace(find, replacement);
    }
    Text out;
    replaceRepeatedInto(view(text), view(find), view(replacement), at, out);
    return toQString(out);
}

QString Decode_Entities(const QString &text)
{
    static const std::array<std::pair<View, View>, 8> steps = {{
        {u"&lt;", u"<"},
        {u"&gt;", u">"},
        {u"&amp;", u"&"},
        {u"&apos;", u"'"},
        {u"&quot;", u"\""},
        {u"&pound;", u"\u00A3"},
        {u"<![CDATA[", u""},
        {u"]]>", u""},
    }};
    // Two buffers taken in turns, so a large feed costs two allocations, not one per step.
    Text buffers[2];
    int current = -1; // -1: still the caller's text
    const auto currentText = [&] { return current < 0 ? view(text) : View(buffers[current]); };
    for (const auto &[find, replacement] : steps) {
        const qsizetype at = indexOf(currentText(), find, 0);
        if (at < 0)
            continue;
        const int target = current == 0 ? 1 : 0;
        replaceRepeatedInto(currentText(), find, replacement, at, buffers[target]);
        current = target;
    }
    const int target = current == 0 ? 1 : 0;
    if (decodeNumericReferencesInto(currentText(), buffers[target]))
        current = target;
    return current < 0 ? text : toQString(buffers[current]);
}

namespace {

// The character of the reference "&#...;" starting at i (its end in *end), or 0 when there is
// none there or it names nothing worth showing.
char32_t displayReferenceAt(const QString &text, qsizetype i, qsizetype *end)
{
    qsizetype k = i + 2;
    const bool hex = k < text.size() && (text[k] == u'x' || text[k] == u'X');
    if (hex)
        ++k;
    const qsizetype digitsStart = k;
    char32_t code = 0;
    for (; k < text.size() && k - digitsStart < 8; ++k) {
        const char16_t c = text[k].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        code = code * (hex ? 16 : 10) + char32_t(digit);
    }
    if (k == digitsStart || k >= text.size() || text[k] != u';')
        return 0;
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code > 0x10FFFF || QChar::isSurrogate(code))
        return 0;
    *end = k + 1;
    return code;
}

} // namespace

QString plainDisplayText(const QString &text)
{
    qsizetype at = text.indexOf(u"&#");
    if (at < 0)
        return text; // the usual case: shared, no copy
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; at >= 0; at = text.indexOf(u"&#", at + 1)) {
        if (at < copied)
            continue;
        qsizetype end = 0;
        const char32_t code = displayReferenceAt(text, at, &end);
        if (code == 0)
            continue;
        out += QStringView(text).mid(copied, at - copied);
        const char32_t codes[] = {code};
        out += QString::fromUcs4(codes, 1);
        copied = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString Flatten_Whitespace(const QString &text, KeepSpaces keepSpaces)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const bool lineOrTab = ch == u'\r' || ch == u'\n' || ch == u'\t';
        if (keepSpaces == KeepSpaces::Yes)
            out.append(lineOrTab ? QChar(u' ') : ch);
        else if (!lineOrTab && ch != u' ')
            out.append(ch);
    }
    return out;
}

} // namespace brindle
