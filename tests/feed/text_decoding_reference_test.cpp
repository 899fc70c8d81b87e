// The fast decoders against their plain definitions, on many generated texts.
#include "feed/text_decoding.h"

#include "platform/code_page.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace brindle;

namespace {

// Replace the first occurrence, then search again from the start.
QString naiveReplaceRepeated(QString text, const QString &find, const QString &replacement)
{
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find))
        text.replace(at, find.size(), replacement);
    return text;
}

QString naiveDecodeEntities(QString text)
{
    const std::pair<const char16_t *, QString> steps[] = {
        {u"&lt;", QStringLiteral("<")},    {u"&gt;", QStringLiteral(">")},
        {u"&amp;", QStringLiteral("&")},   {u"&apos;", QStringLiteral("'")},
        {u"&quot;", QStringLiteral("\"")}, {u"&pound;", QString(QChar(0xA3))},
        {u"<![CDATA[", QString()},         {u"]]>", QString()},
    };
    for (const auto &[find, replacement] : steps)
        text = naiveReplaceRepeated(text, QString::fromUtf16(find), replacement);
    for (int code = 33; code <= 255; ++code) {
        const QString reference = QStringLiteral("&#%1;").arg(code, 3, 10, QLatin1Char('0'));
        text.replace(reference, QString(codepage::toChar(static_cast<unsigned char>(code))));
    }
    return text;
}

// Texts built from pieces that form, nest, overlap and chain entities and references.
QString generatedText(std::mt19937 &random)
{
    static const QStringList pieces = {
        QStringLiteral("&"),         QStringLiteral("amp;"),   QStringLiteral("&amp;"),
        QStringLiteral("lt;"),       QStringLiteral("&lt;"),   QStringLiteral("gt;"),
        QStringLiteral("quot;"),     QStringLiteral("apos;"),  QStringLiteral("pound;"),
        QStringLiteral("&#"),        QStringLiteral("#"),      QStringLiteral("0"),
        QStringLiteral("3"),         QStringLiteral("5"),      QStringLiteral("6"),
        QStringLiteral("8"),         QStringLiteral("9"),      QStringLiteral(";"),
        QStringLiteral("&#038;"),    QStringLiteral("&#035;"), QStringLiteral("&#048;"),
        QStringLiteral("&#051;"),    QStringLiteral("&#053;"), QStringLiteral("&#054;"),
        QStringLiteral("&#059;"),    QStringLiteral("&#065;"), QStringLiteral("#065;"),
        QStringLiteral("<![CDATA["), QStringLiteral("]]>"),    QStringLiteral("<!["),
        QStringLiteral("CDATA["),    QStringLiteral("]]"),     QStringLiteral(">"),
        QStringLiteral("x"),         QStringLiteral(" "),      QStringLiteral("&#233;"),
    };
    const int count = int(random() % 40);
    QString text;
    for (int i = 0; i < count; ++i)
        text += pieces[int(random() % pieces.size())];
    return text;
}

} // namespace

TEST(DecodeEntitiesReference, MatchesTheDefinitionOnGeneratedTexts)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 20000; ++round) {
        const QString text = generatedText(random);
        const QString expected = naiveDecodeEntities(text);
        ASSERT_EQ(Decode_Entities(text), expected) << text.toStdString();
    }
}

TEST(ReplaceRepeatedReference, MatchesTheDefinitionOnGeneratedTexts)
{
    // Small alphabets make overlapping and re-forming occurrences common. The replacement is
    // shorter than the find text, so the definition itself always ends.
    std::mt19937 random(7);
    const auto randomText = [&random](int maxLength) {
        QString text;
        const int length = int(random() % (maxLength + 1));
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + char16_t(random() % 3));
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        QString find = randomText(4);
        if (find.isEmpty())
            find = QStringLiteral("a");
        const QString replacement = randomText(int(find.size()) - 1).left(find.size() - 1);
        const QString text = randomText(30);
        ASSERT_EQ(Replace_Repeated(text, find, replacement),
                  naiveReplaceRepeated(text, find, replacement))
            << text.toStdString() << " / " << find.toStdString() << " -> "
            << replacement.toStdString();
    }
}
