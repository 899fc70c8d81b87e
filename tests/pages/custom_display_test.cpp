#include "pages/custom_display.h"

#include "core/file_helpers.h"
#include "pages/templates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// A data home with one subscription folder, custom/S1X/.
class CustomDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context.customFolder = home.path() + u"/custom/"_s;
        folder = context.customFolder + u"S1X/"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    void writeIni(const QByteArray &lines)
    {
        writeFile(folder + u"custom.ini"_s, "[custom data]\r\n" + lines);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static void writePicture(const QString &path)
    {
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    QTemporaryDir home;
    AppContext context;
    QString folder;
};

} // namespace

TEST_F(CustomDisplayTest, NoCustomIniGivesTheDefaults)
{
    const DisplaySettings settings = APPLY_Display_Settings(context, u"S1X"_s);
    EXPECT_TRUE(settings.logoFile.isEmpty());
    EXPECT_EQ(settings.background, 0xFFFFFF);
    EXPECT_EQ(settings.titleText, 0);
    EXPECT_EQ(settings.defaultText, 0);
    EXPECT_EQ(settings.linkText, 0xFF0000);      // 0000FF: blue
    EXPECT_EQ(settings.linkHoverText, 0xFF9832); // 3298ff
}

TEST_F(CustomDisplayTest, ColoursAreReadWithTheirDefaults)
{
    const struct
    {
        const char *what;
        QByteArray lines;
        DisplaySettings expected;
    } cases[] = {
        {"only a navy background",
         "col_background=000080\r\n",
         {QString(), 0x800000, 0, 0, 0xFF0000, 0xFF9832}},
        {"every key, either letter case",
         "col_background=FfEe00\r\ncol_title_text=ff0000\r\ncol_default_text=00ff00\r\n"
         "col_link_text=123456\r\ncol_link_hover_text=ABCDEF\r\n",
         {QString(), 0x00EEFF, 0x0000FF, 0x00FF00, 0x563412, 0xEFCDAB}},
        {"a short value is padded",
         "col_title_text=FF\r\n",
         {QString(), 0xFFFFFF, 0xFF0000, 0, 0xFF0000, 0xFF9832}},
        {"not hexadecimal and empty values give the key's default",
         "col_background=navy\r\ncol_link_text=\r\ncol_title_text=#00ff00\r\n",
         {QString(), 0xFFFFFF, 0, 0, 0xFF0000, 0xFF9832}},
        {"keys of another section are not read",
         "[other]\r\ncol_background=000080\r\n",
         {QString(), 0xFFFFFF, 0, 0, 0xFF0000, 0xFF9832}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(c.lines);
        const DisplaySettings settings = APPLY_Display_Settings(context, u"S1X"_s);
        EXPECT_EQ(settings.background, c.expected.background);
        EXPECT_EQ(settings.titleText, c.expected.titleText);
        EXPECT_EQ(settings.defaultText, c.expected.defaultText);
        EXPECT_EQ(settings.linkText, c.expected.linkText);
        EXPECT_EQ(settings.linkHoverText, c.expected.linkHoverText);
        EXPECT_TRUE(settings.logoFile.isEmpty());
    }
}

TEST_F(CustomDisplayTest, LogoResolvesOnlyToAPictureInsideTheFolder)
{
    ASSERT_TRUE(QDir().mkpath(folder + u"images"_s));
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/outside"_s));
    writePicture(folder + u"logo.png"_s);
    writePicture(folder + u"images/small.png"_s);
    writePicture(home.path() + u"/x.png"_s);
    writePicture(home.path() + u"/outside/logo.png"_s);
    writePicture(context.customFolder + u"neighbour.png"_s);
    writeFile(folder + u"notes.png"_s, "not a picture at all");
    ASSERT_TRUE(QFile::link(home.path() + u"/x.png"_s, folder + u"out.png"_s));
    ASSERT_TRUE(QFile::link(folder + u"logo.png"_s, folder + u"in.png"_s));
    ASSERT_TRUE(QFile::link(home.path() + u"/outside"_s, folder + u"dir"_s));

    const QString inside = QFileInfo(folder + u"logo.png"_s).canonicalFilePath();
    const QString nested = QFileInfo(folder + u"images/small.png"_s).canonicalFilePath();
    const struct
    {
        QString name;
        QString expected;
    } cases[] = {
        {u"logo.png"_s, inside},
        {u"images/small.png"_s, nested},
        {u"images\\small.png"_s, nested},
        {u"./images/../logo.png"_s, inside},
        {u"../../x.png"_s, QString()},
        {u"../neighbour.png"_s, QString()},
        {u"/etc/passwd"_s, QString()},
        {home.path() + u"/x.png"_s, QString()},
        {u"C:\\logos\\logo.png"_s, QString()},
        {u"out.png"_s, QString()},      // a link leading out
        {u"in.png"_s, QString()},       // a link at all
        {u"dir/logo.png"_s, QString()}, // through a linked folder
        {u"notes.png"_s, QString()},    // there, but no picture
        {u"missing.png"_s, QString()},
        {u"images"_s, QString()}, // a folder
        {u"."_s, QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        writeIni("pic_logo=" + c.name.toUtf8() + "\r\n");
        EXPECT_EQ(APPLY_Display_Settings(context, u"S1X"_s).logoFile, c.expected);
    }
}

TEST_F(CustomDisplayTest, PreviewOfCustomContentWithoutLogoShowsNone)
{
    writeIni("col_background=000080\r\n");
    // The main window falls back to the default logo; the preview shows none.
    EXPECT_TRUE(APPLY_Display_Settings(context, u"S1X"_s).logoFile.isEmpty());

    const CustomDisplayPreview preview = BUILD_Custom_Display_Preview(context, u"S1X"_s);
    EXPECT_EQ(preview.logo, CustomDisplayPreview::Logo::Hidden);
    EXPECT_EQ(preview.settings.background, 0x800000);
    EXPECT_EQ(preview.settings.titleText, 0);
    EXPECT_EQ(preview.settings.linkText, 0xFF0000);
    EXPECT_FALSE(preview.sampleLink.isEmpty());
    EXPECT_EQ(preview.pagePath, context.customFolder + u"test_main.htm"_s);
    EXPECT_EQ(ReadTextFile(preview.pagePath),
              FILL_Item_Template(DEFAULT_Item_Template(), customDisplaySampleItem()) + u"\r\n"_s);
    EXPECT_FALSE(QFileInfo::exists(folder + u"test_main.htm"_s));
}

TEST_F(CustomDisplayTest, PreviewWithoutCustomIniUsesEveryDefault)
{
    writeFile(folder + u"item_main.htm"_s, "own [DESCRIPTION]"); // ignored without custom.ini
    const CustomDisplayPreview preview = BUILD_Custom_Display_Preview(context, u"S1X"_s);
    EXPECT_EQ(preview.logo, CustomDisplayPreview::Logo::Default);
    EXPECT_EQ(preview.settings.background, 0xFFFFFF);
    EXPECT_EQ(preview.settings.linkHoverText, 0xFF9832);
    EXPECT_EQ(preview.pagePath, context.customFolder + u"test_main.htm"_s);
    const QString page = ReadTextFile(preview.pagePath);
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE HTML"_s));
    EXPECT_TRUE(page.contains(u"This is the 'item_main.htm' template.<br><br>Normal text &amp; "
                              "<a href=\"#\">linked text</a><br><br><br><Br><br></BODY>"_s));
}

TEST_F(CustomDisplayTest, PreviewOfFullCustomContentUsesItsTemplateAndLogo)
{
    writePicture(folder + u"logo.png"_s);
    writeFile(folder + u"item_main.htm"_s, "<p>[DESCRIPTION]</p><p>[TITLE]</p>");
    writeIni("pic_logo=logo.png\r\ncol_link_text=00ff00\r\n");

    const CustomDisplayPreview preview = BUILD_Custom_Display_Preview(context, u"S1X"_s);
    EXPECT_EQ(preview.logo, CustomDisplayPreview::Logo::File);
    EXPECT_EQ(preview.settings.logoFile, QFileInfo(folder + u"logo.png"_s).canonicalFilePath());
    EXPECT_EQ(preview.settings.linkText, 0x00FF00);
    EXPECT_EQ(preview.pagePath, folder + u"test_main.htm"_s);
    EXPECT_EQ(ReadTextFile(preview.pagePath),
              u"<p>This is the 'item_main.htm' template.<br><br>Normal text &amp; "
              "<a href=\"#\">linked text</a></p><p></p>\r\n"_s);

    // A logo that is there but no picture: the default logo rather than none.
    writeFile(folder + u"logo.png"_s, "GIF89a but truncated");
    EXPECT_EQ(BUILD_Custom_Display_Preview(context, u"S1X"_s).logo,
              CustomDisplayPreview::Logo::Default);
}
