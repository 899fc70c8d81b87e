#include "feed/reference_decoding.h"

#include "platform/code_page.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QStringDecoder>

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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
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
