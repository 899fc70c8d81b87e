/*
 * Rewrites a byte text so that each '&' an XML parser would reject becomes acceptable.
 * withHtmlReferencesMended walks the '&'s, and referenceLength measures any complete reference at
 * each. The two tables then decide whether it stays, becomes a numeric reference or has its '&'
 * escaped. Text between the changed places is copied in slices.
 */
#include "feed/xml_references.h"

#include <QByteArrayView>

#include <cstring>

namespace brindle {
namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the reference at `at` ("&name;", "&#123;", "&#x1F;") up to its ';', or 0.
qsizetype referenceLength(QByteArrayView text, qsizetype at)
{
    qsizetype k = at + 1;
    // A reference, its ';' included, is at most 40 bytes; a longer one counts as none. Example:
    // "&#x1F;" at 0 gives 6.
    const qsizetype limit = std::min<qsizetype>(text.size(), at + 40);
    if (k < limit && text[k] == '#') {
        ++k;
        const bool hex = k < limit && (text[k] == 'x' || text[k] == 'X');
        if (hex)
            ++k;
        const qsizetype digits = k;
        while (k < limit && (isDigit(text[k]) || (hex && isLetter(text[k]))))
            ++k;
        return k > digits && k < limit && text[k] == ';' ? k + 1 - at : 0;
    }
    if (k >= limit || !isLetter(text[k]))
        return 0;
    while (k < limit && (isLetter(text[k]) || isDigit(text[k])))
        ++k;
    return k < limit && text[k] == ';' ? k + 1 - at : 0;
}

const char *htmlEntityCode(QByteArrayView name)
{
    static const std::pair<const char *, const char *> entities[] = {
        {"nbsp", "160"},    {"copy", "169"},   {"reg", "174"},    {"trade", "8482"},
        {"hellip", "8230"}, {"mdash", "8212"}, {"ndash", "8211"}, {"lsquo", "8216"},
        {"rsquo", "8217"},  {"ldquo", "8220"}, {"rdquo", "8221"}, {"laquo", "171"},
        {"raquo", "187"},   {"bull", "8226"},  {"middot", "183"}, {"euro", "8364"},
        {"pound", "163"},   {"eacute", "233"}, {"egrave", "232"}, {"agrave", "224"},
        {"uuml", "252"},    {"ouml", "246"},   {"auml", "228"},   {"szlig", "223"},
        {"deg", "176"},     {"times", "215"}};
    for (const auto &[entity, code] : entities) {
        // Returns the decimal code as text, ready to be put between "&#" and ';'.
        if (name == QByteArrayView(entity))
            return code;
    }
    return nullptr;
}

bool isXmlEntity(QByteArrayView name)
{
    return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

} // namespace

QByteArray withHtmlReferencesMended(const QByteArray &bytes)
{
    const QByteArrayView text(bytes);
    QByteArray out;
    // Leaves room for growth, since each change adds a few bytes.
    out.reserve(bytes.size() + bytes.size() / 16);
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf('&'); at >= 0; at = text.indexOf('&', at + 1)) {
        const qsizetype length = referenceLength(text, at);
        // Numeric references and the five XML entities stay where they are. They are copied later,
        // with the slice that follows.
        if (length > 0 && text[at + 1] == '#')
            continue;
        const QByteArrayView name = length > 0 ? text.sliced(at + 1, length - 2) : QByteArrayView();
        if (length > 0 && isXmlEntity(name))
            continue;
        out.append(text.sliced(copied, at - copied));
        if (const char *code = length > 0 ? htmlEntityCode(name) : nullptr) {
            out.append("&#").append(code).append(';');
            copied = at + length;
        } else {
            // Only the '&' is replaced; the name and ';' are copied unchanged with the next slice.
            // So "&foo;" becomes "&amp;foo;" and "a & b" becomes "a &amp; b".
            out.append("&amp;");
            copied = at + 1;
        }
    }
    out.append(text.sliced(copied));
    return out;
}

} // namespace brindle
