#include "feed/reference_decoding.h"

#include "platform/code_page.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>

#include <utility>

namespace brindle::reference {

QString replaceRepeated(QString text, const QString &find, const QString &replacement)
{
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find))
        text.replace(at, find.size(), replacement);
    return text;
}

QString decodeEntities(QString text)
{
    const std::pair<const char16_t *, QString> steps[] = {
        {u"&lt;", QStringLiteral("<")},    {u"&gt;", QStringLiteral(">")},
        {u"&amp;", QStringLiteral("&")},   {u"&apos;", QStringLiteral("'")},
        {u"&quot;", QStringLiteral("\"")}, {u"&pound;", QString(QChar(0xA3))},
        {u"<![CDATA[", QString()},         {u"]]>", QString()},
    };
    for (const auto &[find, replacement] : steps)
        text = replaceRepeated(text, QString::fromUtf16(find), replacement);
    for (int code = 33; code <= 255; ++code) {
        const QString reference = QStringLiteral("&#%1;").arg(code, 3, 10, QLatin1Char('0'));
        text.replace(reference, QString(codepage::toChar(static_cast<unsigned char>(code))));
    }
    return text;
}

QString decodeUtf8(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = codepage::toByte(text[i]);
        // A character outside the code page is one '?', a surrogate pair included.
        if (b < 0 && text[i].isHighSurrogate() && i + 1 < text.size() &&
            text[i + 1].isLowSurrogate())
            ++i;
        bytes.append(b < 0 ? '?' : static_cast<char>(b));
    }
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // The well-formed sequences as the Unicode standard tabulates them: per range of lead
    // bytes, the range each following byte must lie in. A sequence broken after k fitting
    // bytes is one U+FFFD for those k bytes; a byte no row starts with is one U+FFFD.
    struct Row
    {
        int leadLow, leadHigh, following;
        int ranges[3][2];
    };
    static const Row rows[] = {
        {0xC2, 0xDF, 1, {{0x80, 0xBF}}},
        {0xE0, 0xE0, 2, {{0xA0, 0xBF}, {0x80, 0xBF}}},
        {0xE1, 0xEC, 2, {{0x80, 0xBF}, {0x80, 0xBF}}},
        {0xED, 0xED, 2, {{0x80, 0x9F}, {0x80, 0xBF}}},
        {0xEE, 0xEF, 2, {{0x80, 0xBF}, {0x80, 0xBF}}},
        {0xF0, 0xF0, 3, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
        {0xF1, 0xF3, 3, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
        {0xF4, 0xF4, 3, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
    };
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const int lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += QChar(lead);
            ++i;
            continue;
        }
        const Row *row = nullptr;
        for (const Row &candidate : rows) {
            if (lead >= candidate.leadLow && lead <= candidate.leadHigh)
                row = &candidate;
        }
        int fitted = 0;
        while (row && fitted < row->following && i + 1 + fitted < bytes.size()) {
            const int b = static_cast<unsigned char>(bytes[i + 1 + fitted]);
            if (b < row->ranges[fitted][0] || b > row->ranges[fitted][1])
                break;
            ++fitted;
        }
        if (row && fitted == row->following) {
            char32_t code = char32_t(lead) & (0x7F >> (fitted + 1));
            for (int k = 1; k <= fitted; ++k)
                code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            // Not fromUcs4, which would take a leading U+FEFF for a byte-order mark.
            if (code < 0x10000) {
                out += QChar(char16_t(code));
            } else {
                out += QChar(QChar::highSurrogate(code));
                out += QChar(QChar::lowSurrogate(code));
            }
        } else
            out += QChar(QChar::ReplacementCharacter);
        i += 1 + fitted;
    }
    return out;
}

QStringList feedFilePaths()
{
    QStringList folders = {QStringLiteral(BRINDLE_TEST_DATA)};
    const QString corpus = qEnvironmentVariable("BRINDLE_DECODING_CORPUS");
    if (!corpus.isEmpty())
        folders.append(corpus);
    QStringList paths;
    for (const QString &folder : folders) {
        QDirIterator files(folder, {QStringLiteral("*.xml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            paths.append(files.next());
    }
    return paths;
}

} // namespace brindle::reference
