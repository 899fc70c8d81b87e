/*
 * Tests readIniValue, which returns the value for a section and key of an INI file, or empty text.
 * Section and key names match without regard to case, and only the first matching section and the
 * first matching key count. Matching outer quotes are stripped, surrounding blanks are trimmed,
 * and values are cut to 254 characters. Each table is run against both LF and CR LF copies of the
 * file. Further tests cover very long lines, NUL bytes, and paths that cannot be read.
 */
#include "platform/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brindle::platform {
namespace {

using namespace Qt::StringLiterals;

class IniFileTest : public ::testing::Test
{
protected:
    // Uses EXPECT rather than ASSERT so the helper can still return the path. Writing the same
    // name again truncates the earlier file.
    QString write(const QByteArray &bytes, const QString &name = u"test.ini"_s)
    {
        const QString path = m_dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QTemporaryDir m_dir;
};

// Lines joined with "\n"; the tests turn them into CR LF files as well.
const QByteArray kLinks = "key0=before any section\n"
                          "; a comment\n"
                          "[Main]\n"
                          "date = 2009-01-01 \t\n"
                          "Version=12\n"
                          "quoted=\"  spaced  \"\n"
                          "single='x'\n"
                          "mixed=\"x'\n"
                          "lonequote=\"\n"
                          "emptyquotes=\"\"\n"
                          "a line without an equals sign\n"
                          "empty=\n"
                          "url=http://a.example/?q=1\n"
                          "dup=first\n"
                          "DUP=second\n"
                          ";commented=yes\n"
                          "   ; indented=yes\n"
                          "\n"
                          "  [ Other Section ]  \n"
                          "  title  =  Topic  \n"
                          "[main]\n"
                          "extra=later section of the same name\n"
                          "[Caf\xe9]\n"
                          "name=\x80uro\n";

// key0 lies before any section, so [main] does not see it. A line starting with ';', even after
// blanks, is skipped as a comment. Quotes are stripped only as a matching pair: "x' and a lone "
// stay as they are, while "" gives empty text. [main] after "Other Section" is ignored, so extra
// is empty. Bytes 0xE9 and 0x80 are expected to read as É/é and €, and CAFÉ finds Café.
TEST_F(IniFileTest, ReadsValuesByThePrivateProfileRules)
{
    struct Case
    {
        QString section, key, value;
    };
    const Case cases[] = {
        {u"main"_s, u"date"_s, u"2009-01-01"_s},
        {u"MAIN"_s, u"VERSION"_s, u"12"_s},
        {u"main"_s, u"quoted"_s, u"  spaced  "_s},
        {u"main"_s, u"single"_s, u"x"_s},
        {u"main"_s, u"mixed"_s, u"\"x'"_s},
        {u"main"_s, u"lonequote"_s, u"\""_s},
        {u"main"_s, u"emptyquotes"_s, QString()},
        {u"main"_s, u"empty"_s, QString()},
        {u"main"_s, u"url"_s, u"http://a.example/?q=1"_s},
        {u"main"_s, u"dup"_s, u"first"_s},
        {u"main"_s, u"commented"_s, QString()},
        {u"main"_s, u";commented"_s, QString()},
        {u"main"_s, u"; indented"_s, QString()},
        {u"main"_s, u"a line without an equals sign"_s, QString()},
        {u"main"_s, u"key0"_s, QString()},
        {u"main"_s, u"title"_s, QString()},
        {u"main"_s, u"extra"_s, QString()}, // only the first [main] counts
        {u"other section"_s, u"title"_s, u"Topic"_s},
        {u"CAF\u00c9"_s, u"name"_s, u"\u20acuro"_s},
        {u"missing"_s, u"date"_s, QString()},
        {u"main"_s, u"missing"_s, QString()},
    };
    // The same content with CR LF endings must give identical values, so the CR is not left on a
    // value.
    QByteArray crlf = kLinks;
    crlf.replace("\n", "\r\n");
    for (const QByteArray &content : {kLinks, crlf}) {
        const QString path = write(content);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (content.contains('\r') ? "CR LF: " : "LF: ") << c.section.toStdString()
                         << " / " << c.key.toStdString());
            EXPECT_EQ(readIniValue(c.section, c.key, path), c.value);
        }
    }
}

// The final line counts even without a line break.
TEST_F(IniFileTest, LastLineWithoutLineBreakIsRead)
{
    const QString path = write("[s]\r\nk=last");
    EXPECT_EQ(readIniValue(u"s"_s, u"k"_s, path), u"last"_s);
}

// The 300-digit value gives its first 254 characters whether or not it is quoted.
TEST_F(IniFileTest, ValuesAreCutTo254Characters)
{
    const QByteArray digits = QByteArray("0123456789").repeated(30);
    const QString path = write("[s]\nplain=" + digits + "\nquoted=\"" + digits + "\"\n");
    const QString expected = QString::fromLatin1(digits.left(254));
    EXPECT_EQ(readIniValue(u"s"_s, u"plain"_s, path), expected);
    EXPECT_EQ(readIniValue(u"s"_s, u"quoted"_s, path), expected);
}

// The 3 MiB lines exceed any read block. Values are still cut to 254, a key after a huge line is
// still found, and the unterminated filler at the end does not stop the search for the absent key.
TEST_F(IniFileTest, HugeLinesAndFilesAreReadInPieces)
{
    // Lines far longer than any read block, then the keys after them.
    const QByteArray filler(3 * 1024 * 1024, 'x');
    const QString path = write("[junk]\n" + filler + "\n[s]\nlong=" + filler + "\nquoted=\"" +
                               filler + "\"  \nnext=found\n" + filler);
    const QString cut = QString(254, u'x');
    EXPECT_EQ(readIniValue(u"s"_s, u"long"_s, path), cut);
    EXPECT_EQ(readIniValue(u"s"_s, u"quoted"_s, path), cut);
    EXPECT_EQ(readIniValue(u"s"_s, u"next"_s, path), u"found"_s);
    EXPECT_EQ(readIniValue(u"s"_s, u"absent"_s, path), QString());
}

TEST_F(IniFileTest, NulBytesAreOrdinaryCharacters)
{
    // The length 21 is given explicitly because the literal contains NULs, which would otherwise
    // end it. A NUL inside a value is kept, and the NUL-only first line does not stop reading.
    const QString path = write(QByteArray("\0\0\0\n[s]\nk=a\0b\nnext=v\n", 21));
    EXPECT_EQ(readIniValue(u"s"_s, u"k"_s, path), QStringView(u"a\0b", 3).toString());
    EXPECT_EQ(readIniValue(u"s"_s, u"next"_s, path), u"v"_s);
}

// A missing file, a folder, an empty file, an empty path and /dev/zero all give empty text.
// /dev/zero never ends and has no line break, so this test returns only if the reader bounds how
// much it reads.
TEST_F(IniFileTest, MissingOrUnreadableFilesGiveEmptyText)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"folder.ini"_s));
    const QString empty = write(QByteArray(), u"empty.ini"_s);
    const QStringList paths = {m_dir.path() + u"/missing.ini"_s, m_dir.path() + u"/folder.ini"_s,
                               empty, QString(), u"/dev/zero"_s};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(readIniValue(u"s"_s, u"k"_s, path), QString());
    }
}

} // namespace
} // namespace brindle::platform
