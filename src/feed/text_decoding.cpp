#include "feed/text_decoding.h"

#include "feed/entity_steps.h"
#include "platform/code_page.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle {

bool Has_UTF8_Marker(const QString &text)
{
    // The text is byte per character: no character of the code page but A-Z lower-cases to
    // ASCII, so a case-blind search finds exactly what lower-casing the whole text would.
    return text.contains(u"encoding=\"utf-8", Qt::CaseInsensitive);
}

namespace {

using namespace std::string_view_literals;
using entity_steps::Text;
using entity_steps::View;

View view(const QString &text)
{
    return View(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

// A QString holding exactly these characters. (QString::fromUtf16 would take a leading U+FEFF
// or U+FFFE for a byte-order mark: drop it, or even swap the bytes of the whole text.)
QString toQString(View text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

char16_t *writable(QString &text)
{
    return reinterpret_cast<char16_t *>(text.data());
}

// Copies whole blocks of ASCII units from at on, several at a time, while every unit of a block
// is ASCII (most of a feed is); at stops at the first block that is not, or the last one short
// of a block.
char16_t *copyAsciiBlocks(const char16_t *&at, const char16_t *end, char16_t *out)
{
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; end - at >= 8; at += 8, out += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), zero)) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), units);
    }
#else
    for (; end - at >= 4; at += 4, out += 4) {
        quint64 units = 0;
        std::memcpy(&units, at, sizeof units);
        if (units & 0xFF80FF80FF80FF80ull)
            break;
        std::memcpy(out, at, sizeof units);
    }
#endif
    return out;
}

// The code-page bytes of a byte-per-character text, one at a time, with what a writer of the
// code page makes of characters outside it: one '?' each, a surrogate pair being one character.
class ByteReader
{
public:
    ByteReader(const char16_t *begin, const char16_t *end) : m_at(begin), m_end(end) {}

    bool atEnd() const { return m_at == m_end; }

    // Copies the run of ASCII characters (each its own byte and its own UTF-8 character) that
    // starts here.
    char16_t *copyAscii(char16_t *out)
    {
        out = copyAsciiBlocks(m_at, m_end, out);
        while (m_at != m_end && *m_at < 0x80)
            *out++ = *m_at++;
        return out;
    }
    const char16_t *position() const { return m_at; }
    void rewind(const char16_t *position) { m_at = position; }

    unsigned next()
    {
        const char16_t c = *m_at++;
        if (c < 0x80)
            return c;
        const int byte = codepage::toByte(QChar(c));
        if (byte >= 0)
            return unsigned(byte);
        if (QChar::isHighSurrogate(c) && m_at != m_end && QChar::isLowSurrogate(*m_at))
            ++m_at;
        return u'?';
    }

private:
    const char16_t *m_at;
    const char16_t *m_end;
};

// One UTF-8 sequence whose lead byte is at least 0x80, as the character it stands for, or 0
// when it is broken, cut short or not the shortest form. A broken sequence counts once: on 0,
// the bytes that still fitted it count as read, and the first byte that did not is read again
// on its own. The second byte's range rules out overlong forms, surrogates and codes above
// U+10FFFF as soon as they show.
char32_t readSequence(unsigned lead, ByteReader &bytes)
{
    int following = 0;
    char32_t code = 0;
    unsigned secondLow = 0x80;
    unsigned secondHigh = 0xBF;
    if (lead >= 0xC2 && lead < 0xE0) {
        following = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        following = 2;
        code = lead & 0x0F;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        following = 3;
        code = lead & 0x07;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0; // a continuation byte alone, an overlong lead or no lead at all
    }
    for (int k = 0; k < following; ++k) {
        const char16_t *const before = bytes.position();
        const unsigned byte = bytes.atEnd() ? 0 : bytes.next();
        const unsigned low = k == 0 ? secondLow : 0x80;
        const unsigned high = k == 0 ? secondHigh : 0xBF;
        if (byte < low || byte > high) {
            bytes.rewind(before);
            return 0;
        }
        code = (code << 6) | (byte & 0x3F);
    }
    return code;
}

} // namespace

QString Decode_UTF8(const QString &text)
{
    // Decoding ends at the first zero byte, and only U+0000 stands for that byte.
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    const qsizetype size = zero >= 0 ? zero : text.size();
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    // No byte gives more than one UTF-16 unit (four give two), so the size is an upper bound.
    QString out(size, Qt::Uninitialized);
    char16_t *const outBegin = writable(out);
    char16_t *w = outBegin;
    ByteReader bytes(begin, begin + size);
    while (true) {
        w = bytes.copyAscii(w);
        if (bytes.atEnd())
            break;
        const unsigned byte = bytes.next();
        if (byte < 0x80) {
            *w++ = char16_t(byte);
            continue;
        }
        // A byte-order mark decodes to U+FEFF like any other character and stays.
        const char32_t code = readSequence(byte, bytes);
        if (code == 0) {
            *w++ = QChar::ReplacementCharacter;
        } else if (code < 0x10000) {
            *w++ = char16_t(code);
        } else {
            *w++ = QChar::highSurrogate(code);
            *w++ = QChar::lowSurrogate(code);
        }
    }
    out.truncate(w - outBegin);
    return out;
}

QString Replace_Repeated(const QString &text, const QString &find, const QString &replacement)
{
    const qsizetype at = text.indexOf(find);
    if (find.isEmpty() || at < 0)
        return text;
    if (replacement.size() >= find.size()) {
        // Only a shorter replacement makes every round shrink the text, so that searching again
        // from the start must end. A longer one may form the find text anew at its edges or
        // inside itself, round after round ("ab" -> "bbaa" on "aab" grows for ever): replace
        // what is there once. Where it cannot form the find text anew, once is all the
        // repeated search would do anyway.
        QString once = text;
        return once.replace(find, replacement);
    }
    Text out;
    entity_steps::replaceRepeatedInto(view(text), view(find), view(replacement), std::size_t(at),
                                      out);
    return toQString(out);
}

namespace {

// Decode_Entities in one pass.
//
// Every entity, CDATA marker and reference is made of the characters of kPatternCharacters.
// No step changes, removes or matches any other character, so the steps work on the stretches
// between such characters independently. In a stretch, the occurrences present from the start
// never overlap, and when none of the steps forms a new occurrence (a replacement character
// completing one, or a removal joining one), decoding each occurrence in place, left to right,
// is exactly what the steps do. The pass does that, checks at each occurrence whether its
// neighbours could form something, and where they could, runs the steps one by one over that
// stretch alone.

// The letters and signs of every step's find text.
constexpr std::u16string_view kPatternCharacters = u"&#;<>![]0123456789adglmnopqstuACDT";

enum class Kind : unsigned char
{
    None,
    Entity,    // one of the fixed entities: a character
    Removal,   // a CDATA marker: nothing
    Reference, // &#033; to &#255;: a character
};

struct Token
{
    Kind kind = Kind::None;
    std::size_t length = 0;
    char16_t product = 0;
};

struct CharacterClasses
{
    constexpr CharacterClasses()
    {
        for (const char16_t c : kPatternCharacters)
            pattern[c] = true;
    }
    bool pattern[128] = {};
};
constexpr CharacterClasses kClasses;

bool inPattern(char16_t c)
{
    return c < 128 && kClasses.pattern[c];
}

// The next character that may start an occurrence, or end. Most of a feed is text between
// them: eight units at a time where the processor compares them so.
const char16_t *nextStart(const char16_t *at, const char16_t *end)
{
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi16(short(u'&'));
    const __m128i less = _mm_set1_epi16(short(u'<'));
    const __m128i bracket = _mm_set1_epi16(short(u']'));
    for (; end - at >= 8; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, amp), _mm_cmpeq_epi16(units, less)),
                         _mm_cmpeq_epi16(units, bracket));
        if (_mm_movemask_epi8(hits) != 0)
            break;
    }
#endif
    while (at != end && *at != u'&' && *at != u'<' && *at != u']')
        ++at;
    return at;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Characters a reference could be made of, and so could be formed from.
bool inReference(char16_t c)
{
    return c == u'&' || c == u'#' || c == u';' || isDigit(c);
}

bool startsWith(const char16_t *at, const char16_t *end, View prefix)
{
    if (std::size_t(end - at) < prefix.size())
        return false;
    for (const char16_t c : prefix) {
        if (*at++ != c)
            return false;
    }
    return true;
}

// The occurrence starting at `at`, if any. "&amp;" takes the "amp;" that follow it with it:
// step 3 makes each of them "&amp;" again in turn.
Token tokenAt(const char16_t *at, const char16_t *end)
{
    const auto entity = [&](View text, char16_t product) {
        if (!startsWith(at, end, text))
            return Token{};
        std::size_t length = text.size();
        if (product == u'&') {
            while (startsWith(at + length, end, u"amp;"sv))
                length += 4;
        }
        return Token{Kind::Entity, length, product};
    };
    if (*at == u'&') {
        if (end - at < 4)
            return {};
        switch (at[1]) {
        case u'l':
            return entity(u"&lt;"sv, u'<');
        case u'g':
            return entity(u"&gt;"sv, u'>');
        case u'a':
            return at[2] == u'm' ? entity(u"&amp;"sv, u'&') : entity(u"&apos;"sv, u'\'');
        case u'q':
            return entity(u"&quot;"sv, u'"');
        case u'p':
            return entity(u"&pound;"sv, u'\u00A3');
        case u'#':
            break;
        default:
            return {};
        }
        if (end - at >= 6 && isDigit(at[2]) && isDigit(at[3]) && isDigit(at[4]) && at[5] == u';') {
            const int code = (at[2] - u'0') * 100 + (at[3] - u'0') * 10 + (at[4] - u'0');
            if (code >= 33 && code <= 255)
                return {Kind::Reference, 6,
                        codepage::toChar(static_cast<unsigned char>(code)).unicode()};
        }
        return {};
    }
    if (*at == u'<')
        return startsWith(at, end, u"<![CDATA["sv) ? Token{Kind::Removal, 9, 0} : Token{};
    if (*at == u']')
        return startsWith(at, end, u"]]>"sv) ? Token{Kind::Removal, 3, 0} : Token{};
    return {};
}

// What stands next to an occurrence: nothing that matters (the stretch ends), a character
// that no step touches there, or another occurrence.
struct Neighbour
{
    const char16_t *at = nullptr; // the plain character, or null
    Token token;

    bool plain(char16_t c) const { return at != nullptr && *at == c; }
};

// Whether the steps could form a new occurrence out of this one's result and its neighbours.
// Errs on the side of yes: a yes only costs the step-by-step decoding of one stretch. A formed
// occurrence takes in a character produced here or both sides of a gap left here; the checks
// follow from where each character stands in the find texts.
bool mayForm(const Token &token, const Neighbour &left, const Neighbour &right)
{
    switch (token.kind) {
    case Kind::Entity:
        switch (token.product) {
        case u'<': // the start of "<![CDATA[" for step 7
            return right.plain(u'!');
        case u'>': // the end of "]]>" for step 8
            return left.plain(u']');
        case u'&': // the start of "&apos;", "&quot;", "&pound;" or a reference
            return right.plain(u'a') || right.plain(u'q') || right.plain(u'p') || right.plain(u'#');
        default:
            return false; // quotes and the pound sign are part of nothing
        }
    case Kind::Removal: {
        // The characters on both sides of the gap must both fit an occurrence across it.
        const auto leftJoins = [&] {
            if (left.token.kind == Kind::Entity)
                return left.token.product == u'<' || left.token.product == u'&';
            if (left.token.kind != Kind::None)
                return true;
            return left.at != nullptr &&
                   (View(u"<![CDAT]&#").find(*left.at) != View::npos || isDigit(*left.at));
        };
        const auto rightJoins = [&] {
            if (right.token.kind == Kind::Entity)
                return right.token.product == u'>';
            if (right.token.kind != Kind::None)
                return true;
            return right.at != nullptr &&
                   (View(u"![CDAT]>#;").find(*right.at) != View::npos || isDigit(*right.at));
        };
        return leftJoins() && rightJoins();
    }
    case Kind::Reference:
        // Step 9 comes last: only a character of a reference can form anything, and a '&'
        // only with what follows it.
        return inReference(token.product) && (token.product != u'&' || right.plain(u'#'));
    case Kind::None:
        break;
    }
    return false;
}

} // namespace

QString Decode_Entities(const QString &text)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    const char16_t *at = nextStart(begin, end);
    if (at == end)
        return text; // shared, no copy
    // Every step shortens the text or leaves it, so the result fits in the input's size.
    QString out(text.size(), Qt::Uninitialized);
    char16_t *const outBegin = writable(out);
    char16_t *w = outBegin;
    const char16_t *copied = begin;
    const char16_t *stretch = begin; // where the current stretch of pattern characters starts
    char16_t *stretchOut = outBegin;
    const char16_t *previousEnd = nullptr; // where the last occurrence decoded in place ends
    Token previous;
    const char16_t *lookedAhead = nullptr; // the occurrence found there as a right neighbour
    Token ahead;
    Text steps;
    for (; at != end; at = nextStart(at, end)) {
        // A character outside the patterns between copied and at starts a new stretch.
        const char16_t *first = at;
        while (first > copied && inPattern(first[-1]))
            --first;
        if (first > copied) {
            stretch = first;
            stretchOut = w + (first - copied);
        }
        w = std::copy(copied, at, w);
        copied = at;
        const Token token = at == lookedAhead ? ahead : tokenAt(at, end);
        if (token.kind == Kind::None) {
            *w++ = *at++;
            copied = at;
            continue;
        }
        const char16_t *const after = at + token.length;
        Neighbour left;
        if (previousEnd == at)
            left.token = previous;
        else if (at > stretch)
            left.at = at - 1;
        Neighbour right;
        if (after != end && inPattern(*after)) {
            right.token = ahead = tokenAt(after, end);
            lookedAhead = after;
            if (right.token.kind == Kind::None)
                right.at = after;
        }
        if (mayForm(token, left, right)) {
            const char16_t *stretchEnd = after;
            while (stretchEnd != end && inPattern(*stretchEnd))
                ++stretchEnd;
            entity_steps::decodeInto(View(stretch, std::size_t(stretchEnd - stretch)), steps);
            w = std::copy(steps.begin(), steps.end(), stretchOut);
            at = copied = stretchEnd;
            previousEnd = nullptr;
            continue;
        }
        if (token.product != 0)
            *w++ = token.product;
        at = copied = previousEnd = after;
        previous = token;
    }
    w = std::copy(copied, end, w);
    out.truncate(w - outBegin);
    return out;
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

namespace {

// The end of the markup tag that starts at i ("<b>", "</i>", "<br/>", "<!-- -->"), or -1 when
// no tag starts there ("a < b", "<3").
qsizetype tagEnd(const QString &text, qsizetype i)
{
    if (i + 1 >= text.size())
        return -1;
    const QChar next = text[i + 1];
    const bool letter = (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z');
    if (!letter && next != u'/' && next != u'!')
        return -1;
    const qsizetype close = text.indexOf(u'>', i + 1);
    return close < 0 ? -1 : close + 1;
}

QString withoutTags(const QString &text)
{
    qsizetype at = text.indexOf(u'<');
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; at >= 0; at = text.indexOf(u'<', at + 1)) {
        const qsizetype end = tagEnd(text, at);
        if (end < 0)
            continue;
        out += QStringView(text).mid(copied, at - copied);
        copied = end;
        at = end - 1;
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

QString plainDisplayText(const QString &stored)
{
    const QString text = withoutTags(stored);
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
