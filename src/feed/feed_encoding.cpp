#include "feed/feed_encoding.h"

#include "platform/code_page.h"

#include <iconv.h>

#include <QByteArrayView>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool startsWithNoCase(QByteArrayView text, qsizetype at, QByteArrayView prefix)
{
    if (at < 0 || text.size() - at < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[at + i]) != prefix[i])
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p != end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int following = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p <= following || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k <= following; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
        }
        p += following + 1;
    }
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Where the XML declaration at the start of a text is, and its encoding pseudo-attribute.
struct Declaration
{
    bool present = false;
    qsizetype end = 0;            // just after its "?>"
    qsizetype encodingBegin = -1; // the attribute, "encoding" through the closing quote
    qsizetype encodingEnd = -1;
    qsizetype afterVersion = -1; // just after the version's closing quote
    QByteArray name;             // the encoding's name in lower case
};

// The end of a pseudo-attribute's quoted value whose "=" search starts at from: the value in
// *value and the position after its closing quote, or -1.
qsizetype quotedValue(QByteArrayView text, qsizetype from, qsizetype limit, QByteArray *value)
{
    qsizetype at = from;
    while (at < limit && isBlank(text[at]))
        ++at;
    if (at >= limit || text[at] != '=')
        return -1;
    ++at;
    while (at < limit && isBlank(text[at]))
        ++at;
    if (at >= limit || (text[at] != '"' && text[at] != '\''))
        return -1;
    const char quote = text[at];
    const qsizetype close = text.first(limit).indexOf(quote, at + 1);
    if (close < 0)
        return -1;
    *value = text.sliced(at + 1, close - at - 1).toByteArray();
    return close + 1;
}

Declaration readDeclaration(QByteArrayView text)
{
    Declaration declaration;
    if (!text.startsWith("<?xml") || text.size() < 6 || !isBlank(text[5]))
        return declaration;
    // A declaration is short; one that does not end soon is not read as one.
    const qsizetype close = text.first(std::min<qsizetype>(text.size(), 512)).indexOf("?>");
    if (close < 0)
        return declaration;
    declaration.present = true;
    declaration.end = close + 2;
    for (qsizetype at = 5; at < close; ++at) {
        QByteArray value;
        if (startsWithNoCase(text, at, "version")) {
            const qsizetype after = quotedValue(text, at + 7, close, &value);
            if (after > 0 && declaration.afterVersion < 0)
                declaration.afterVersion = after;
        } else if (startsWithNoCase(text, at, "encoding") && declaration.encodingBegin < 0) {
            const qsizetype after = quotedValue(text, at + 8, close, &value);
            if (after > 0) {
                declaration.encodingBegin = at;
                declaration.encodingEnd = after;
                declaration.name = value.trimmed().toLower();
            }
        }
    }
    return declaration;
}

// The names that mean a single-byte Western text, which the code page reads right.
bool isWestern(const QByteArray &name)
{
    static const char *const names[] = {"windows-1252", "cp1252",         "x-cp1252", "iso-8859-1",
                                        "iso8859-1",    "iso_8859-1",     "latin1",   "latin-1",
                                        "l1",           "us-ascii",       "ascii",    "iso-ir-100",
                                        "ibm819",       "iso_8859-1:1987"};
    for (const char *western : names) {
        if (name == western)
            return true;
    }
    return false;
}

bool isUtf8Name(const QByteArray &name)
{
    return name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8";
}

bool isUtf16Name(const QByteArray &name)
{
    return name == "utf-16" || name == "utf-16le" || name == "utf-16be" || name == "ucs-2" ||
           name == "unicode";
}

// The converter's name for what feeds call an encoding: the common labels of the web that it
// spells differently, the rest as they are. "" for a name that cannot be one.
QByteArray converterName(const QByteArray &name)
{
    static const std::pair<const char *, const char *> aliases[] = {
        {"shift_jis", "CP932"}, {"x-sjis", "CP932"},         {"sjis", "CP932"},
        {"ms_kanji", "CP932"},  {"windows-31j", "CP932"},    {"gb2312", "GBK"},
        {"x-gbk", "GBK"},       {"euc-kr", "CP949"},         {"ks_c_5601-1987", "CP949"},
        {"x-euc-jp", "EUC-JP"}, {"x-mac-roman", "MACINTOSH"}};
    for (const auto &[label, converter] : aliases) {
        if (name == label)
            return converter;
    }
    if (name.isEmpty() || name.size() > 40)
        return QByteArray();
    // No suffixes or paths of the converter's own syntax.
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == ':';
        if (!plain)
            return QByteArray();
    }
    return name.toUpper();
}

const QByteArray kReplacement = QByteArrayLiteral("\xEF\xBF\xBD");

// The text converted to UTF-8 by the system's converter (iconv); each byte sequence it cannot
// convert becomes one U+FFFD, skipping one code unit. False when it knows no such encoding.
bool convertToUtf8(QByteArrayView in, const QByteArray &from, int unitSize, QByteArray *out)
{
    iconv_t converter = iconv_open("UTF-8", from.constData());
    if (converter == iconv_t(-1))
        return false;
    out->clear();
    out->resize(in.size() * 2 + 64);
    char *input = const_cast<char *>(in.data());
    size_t inputLeft = size_t(in.size());
    qsizetype written = 0;
    while (true) {
        char *output = out->data() + written;
        size_t outputLeft = size_t(out->size() - written);
        const size_t result =
            iconv(converter, inputLeft > 0 ? &input : nullptr, &inputLeft, &output, &outputLeft);
        written = output - out->data();
        if (result != size_t(-1) && inputLeft == 0)
            break;
        if (result == size_t(-1) && errno == E2BIG) {
            out->resize(out->size() * 2);
            continue;
        }
        if (result != size_t(-1))
            continue;
        // EILSEQ or EINVAL (cut short at the end): one replacement, then on past the unit.
        if (out->size() - written < kReplacement.size())
            out->resize(out->size() * 2);
        std::memcpy(out->data() + written, kReplacement.constData(), size_t(kReplacement.size()));
        written += kReplacement.size();
        const size_t skip = std::min(inputLeft, size_t(unitSize));
        input += skip;
        inputLeft -= skip;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (inputLeft == 0)
            break;
    }
    iconv_close(converter);
    out->truncate(written);
    return true;
}

// A UTF-8 body labelled so that the reader decodes it: its declaration's encoding made to read
// encoding="utf-8", one added where it has none, a declaration put first where there is none.
QByteArray labelledUtf8(const QByteArray &body)
{
    static const QByteArray attribute = QByteArrayLiteral("encoding=\"utf-8\"");
    const Declaration declaration = readDeclaration(body);
    QByteArray out;
    out.reserve(body.size() + 48);
    if (!declaration.present) {
        out.append("<?xml version=\"1.0\" " + attribute + "?>\n");
        out.append(body);
    } else if (declaration.encodingBegin >= 0) {
        out.append(QByteArrayView(body).first(declaration.encodingBegin));
        out.append(attribute);
        out.append(QByteArrayView(body).sliced(declaration.encodingEnd));
    } else {
        const qsizetype at = declaration.afterVersion >= 0 ? declaration.afterVersion : 5;
        out.append(QByteArrayView(body).first(at));
        out.append(' ' + attribute);
        out.append(QByteArrayView(body).sliced(at));
    }
    return out;
}

FeedEncoding unchanged(const QByteArray &bytes)
{
    return {bytes, hasUtf8Marker(bytes), QString()};
}

std::optional<FeedEncoding> converted(QByteArrayView body, const QByteArray &from, int unitSize)
{
    QByteArray utf8;
    if (!convertToUtf8(body, from, unitSize, &utf8))
        return std::nullopt;
    return FeedEncoding{labelledUtf8(utf8), true, QString()};
}

// A text that is UTF-8 by its mark, its declaration or its bytes.
FeedEncoding fromUtf8(const QByteArray &bytes, qsizetype markLength)
{
    if (hasUtf8Marker(bytes) || (markLength == 0 && isAscii(bytes)))
        return unchanged(bytes);
    return {labelledUtf8(bytes.sliced(markLength)), true, QString()};
}

} // namespace

bool hasUtf8Marker(const QByteArray &bytes)
{
    static const QByteArrayView key = "encoding";
    static const QByteArrayView value = "\"utf-8";
    for (qsizetype at = bytes.indexOf('='); at >= 0; at = bytes.indexOf('=', at + 1)) {
        if (startsWithNoCase(bytes, at - key.size(), key) && startsWithNoCase(bytes, at + 1, value))
            return true;
    }
    return false;
}

FeedEncoding normaliseFeedEncoding(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        return fromUtf8(bytes, 3);
    if (view.startsWith("\xFF\xFE"))
        return converted(view.sliced(2), "UTF-16LE", 2).value_or(unchanged(bytes));
    if (view.startsWith("\xFE\xFF"))
        return converted(view.sliced(2), "UTF-16BE", 2).value_or(unchanged(bytes));
    // "<?" in UTF-16 without a mark.
    if (view.startsWith(QByteArrayView("<\0?\0", 4)))
        return converted(view, "UTF-16LE", 2).value_or(unchanged(bytes));
    if (view.startsWith(QByteArrayView("\0<\0?", 4)))
        return converted(view, "UTF-16BE", 2).value_or(unchanged(bytes));

    const QByteArray name = readDeclaration(view).name;
    // A declaration that says UTF-16 in single bytes is wrong about itself: read it as if
    // it named nothing.
    if (name.isEmpty() || isUtf16Name(name))
        return isValidUtf8(view) ? fromUtf8(bytes, 0) : unchanged(bytes);
    if (isUtf8Name(name))
        return fromUtf8(bytes, 0);
    if (isWestern(name)) {
        // Only a stray marker elsewhere in the text would make the reader take it for UTF-8.
        if (!hasUtf8Marker(bytes))
            return unchanged(bytes);
        return {labelledUtf8(codepage::toText(bytes).toUtf8()), true, QString()};
    }
    const QByteArray converter = converterName(name);
    if (std::optional<FeedEncoding> result =
            converter.isEmpty() ? std::nullopt : converted(view, converter, 1))
        return *result;
    FeedEncoding result = unchanged(bytes);
    result.unknownName = QString::fromLatin1(name);
    return result;
}

} // namespace brindle
