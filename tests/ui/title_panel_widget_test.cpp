#include "ui/title_panel_widget.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace brindle {
namespace {

constexpr int kPanelWidth = 700;
constexpr int kPanelHeight = 76;

// A logo file of a known size and a colour that tells it apart from the default logo.
QString writeLogo(const QTemporaryDir &dir, const QSize &size, const QString &name)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

TitlePanelContent itemContent(const QString &logoFile)
{
    TitlePanelContent content;
    content.logoFile = logoFile;
    content.logoTag = QStringLiteral("Site7");
    content.backgroundColour = 0x102030; // r 0x30, g 0x20, b 0x10
    content.titleColour = 0x0000C0;      // red
    content.captionColour = 0x00A000;    // green
    content.linkColour = 0xFF0000;       // blue
    content.linkHoverColour = 0x3298FF;  // r 0xFF, g 0x98, b 0x32
    content.title = QStringLiteral("Item title");
    content.linkCaption = QStringLiteral("Link: ");
    content.link = QStringLiteral("https://example.org/news/1");
    content.linkTag = QStringLiteral("Site7");
    return content;
}

QColor foreground(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// Moves the pointer through the panel's window, so that the application itself works out which
// child is under it and sends the enter, leave and move events.
void pointAt(TitlePanelWidget &panel, const QWidget *target, QPoint local)
{
    QTest::mouseMove(panel.windowHandle(), target->mapTo(&panel, local));
}

void pointAt(TitlePanelWidget &panel, const QWidget *target)
{
    pointAt(panel, target, target->rect().center());
}

class TitlePanelWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        logoFile = writeLogo(dir, QSize(40, 30), QStringLiteral("logo.png"));
        panel.resize(kPanelWidth, kPanelHeight);
    }

    QTemporaryDir dir;
    QString logoFile;
    TitlePanelWidget panel;
};

TEST_F(TitlePanelWidgetTest, ItemPagePlacesLogoTitleAndLinkLine)
{
    panel.showTitlePanel(itemContent(logoFile));
    const QLabel *logo = panel.logo();
    const QLabel *title = panel.titleLabel();
    const QLabel *caption = panel.captionLabel();
    const QLabel *link = panel.linkLabel();

    EXPECT_EQ(logo->geometry(), QRect(2, (kPanelHeight - 30) / 2, 40, 30));
    EXPECT_EQ(logo->pixmap().toImage().pixelColor(20, 15), QColor(10, 200, 30));

    // Each label as large as its text; the title right of the logo, the line 6 px under it.
    EXPECT_EQ(title->size(), title->sizeHint());
    EXPECT_EQ(caption->size(), caption->sizeHint());
    EXPECT_EQ(link->size(), link->sizeHint());
    EXPECT_EQ(title->x(), 2 + 40 + 4);
    const int expectedTop =
        logo->y() + logo->height() / 2 - (title->height() + caption->height() + 6) / 2;
    EXPECT_EQ(title->y(), expectedTop);
    EXPECT_EQ(caption->pos(), QPoint(title->x(), title->y() + title->height() + 6));
    EXPECT_EQ(link->pos(), QPoint(caption->x() + caption->width(), caption->y()));
    EXPECT_EQ(caption->text(), QStringLiteral("Link: "));
    EXPECT_EQ(link->text(), QStringLiteral("https://example.org/news/1"));
    EXPECT_FALSE(title->isHidden());
    EXPECT_FALSE(caption->isHidden());
    EXPECT_FALSE(link->isHidden());
    EXPECT_TRUE(title->font().bold());

    // The block of two lines sits centred on the logo (to a pixel of rounding).
    const int blockMiddle = (title->y() + caption->y() + caption->height()) / 2;
    EXPECT_LE(std::abs(blockMiddle - (logo->y() + logo->height() / 2)), 1);

    // A taller panel keeps the logo and the lines centred.
    panel.show();
    panel.resize(kPanelWidth, 120);
    EXPECT_EQ(logo->pos(), QPoint(2, (120 - 30) / 2));
    EXPECT_EQ(title->y(),
              logo->y() + logo->height() / 2 - (title->height() + caption->height() + 6) / 2);
    EXPECT_EQ(link->y(), caption->y());
}

TEST_F(TitlePanelWidgetTest, ItemWithoutLinkKeepsTheEmptyLinkInPlace)
{
    TitlePanelContent content = itemContent(logoFile);
    content.linkCaption = QStringLiteral("GUID: ");
    content.link.clear();
    panel.showTitlePanel(content);
    EXPECT_EQ(panel.captionLabel()->text(), QStringLiteral("GUID: "));
    EXPECT_TRUE(panel.linkLabel()->text().isEmpty());
    EXPECT_FALSE(panel.linkLabel()->isHidden());
    EXPECT_EQ(panel.linkLabel()->x(), panel.captionLabel()->x() + panel.captionLabel()->width());
}

TEST_F(TitlePanelWidgetTest, SubscriptionPageUsesThreeLinesOrTheTitleAlone)
{
    TitlePanelContent content = itemContent(logoFile);
    content.linkTag = QStringLiteral("SITE");
    content.linkCaption = QStringLiteral("Left click to open link in Brindle, right click to open "
                                         "in external browser");
    content.link = QStringLiteral("https://example.org/");
    panel.showTitlePanel(content);
    const QLabel *logo = panel.logo();
    const QLabel *title = panel.titleLabel();
    const QLabel *hint = panel.captionLabel();
    const QLabel *link = panel.linkLabel();

    EXPECT_EQ(title->x(), 2 + 40 + 4);
    EXPECT_EQ(title->y(), logo->y() + logo->height() / 2 -
                              (link->height() + title->height() + hint->height() + 4) / 2);
    EXPECT_EQ(link->pos(), QPoint(title->x(), title->y() + title->height() + 2));
    EXPECT_EQ(hint->pos(), QPoint(title->x(), link->y() + link->height() + 2));
    EXPECT_EQ(hint->size(), hint->sizeHint());
    EXPECT_FALSE(hint->isHidden());
    EXPECT_FALSE(link->isHidden());

    // No channel link: the title alone, centred on the logo; link and hint emptied and hidden.
    content.link.clear();
    panel.showTitlePanel(content);
    EXPECT_EQ(title->pos(),
              QPoint(2 + 40 + 4, logo->y() + logo->height() / 2 - title->height() / 2));
    EXPECT_TRUE(link->isHidden());
    EXPECT_TRUE(hint->isHidden());
    EXPECT_TRUE(link->text().isEmpty());
    EXPECT_TRUE(hint->text().isEmpty());
    EXPECT_FALSE(title->isHidden());
}

TEST_F(TitlePanelWidgetTest, MissingOrEmptyLogoFileShowsTheDefaultLogo)
{
    const QImage builtIn = QPixmap(TitlePanelWidget::defaultLogoFile()).toImage();
    ASSERT_FALSE(builtIn.isNull()) << "the default logo resource did not load";

    for (const QString &file : {QString(), dir.filePath(QStringLiteral("absent.png"))}) {
        panel.showTitlePanel(itemContent(logoFile)); // a real logo first
        panel.showTitlePanel(itemContent(file));
        EXPECT_EQ(panel.logo()->pixmap().toImage(), builtIn) << file.toStdString();
        EXPECT_EQ(panel.logo()->size(), builtIn.size());
        EXPECT_EQ(panel.titleLabel()->x(), 2 + builtIn.width() + 4);
    }
}

TEST_F(TitlePanelWidgetTest, FeedTextIsShownAsPlainText)
{
    TitlePanelContent content = itemContent(logoFile);
    content.title = QStringLiteral("<img src=/etc/passwd>It&#8217;s <b>x</b>");
    content.linkCaption = QStringLiteral("<i>GUID</i>: ");
    content.link = QStringLiteral("<a href=\"javascript:x\">y</a>");
    panel.showTitlePanel(content);

    for (const QLabel *label :
         {panel.logo(), panel.titleLabel(), panel.captionLabel(), panel.linkLabel()}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    // The title without its markup tags and with its references decoded; the rest literally.
    EXPECT_EQ(panel.titleLabel()->text(), QStringLiteral("It\u2019s x"));
    EXPECT_EQ(panel.captionLabel()->text(), content.linkCaption);
    EXPECT_EQ(panel.linkLabel()->text(), content.link);
    // Drawn as text, the markup takes the room of all its characters (as markup it would shrink
    // to the single "y").
    const QFontMetrics metrics(panel.linkLabel()->font());
    EXPECT_GE(panel.linkLabel()->width(), metrics.horizontalAdvance(content.link));
}

TEST_F(TitlePanelWidgetTest, ColoursComeFromTheContent)
{
    panel.showTitlePanel(itemContent(logoFile));
    EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    EXPECT_TRUE(panel.autoFillBackground());
    EXPECT_EQ(panel.logo()->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    EXPECT_TRUE(panel.logo()->autoFillBackground());
    EXPECT_EQ(foreground(panel.titleLabel()), QColor(0xC0, 0, 0));
    EXPECT_EQ(foreground(panel.captionLabel()), QColor(0, 0xA0, 0));
    EXPECT_EQ(foreground(panel.linkLabel()), QColor(0, 0, 0xFF));

    // Rendered, not just set: the panel's corner shows the background colour.
    panel.show();
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(shot.pixelColor(kPanelWidth - 1, 0), QColor(0x30, 0x20, 0x10));
}

TEST_F(TitlePanelWidgetTest, HoverColoursTheLinkAndTheRestOfThePanelRestoresIt)
{
    panel.showTitlePanel(itemContent(logoFile));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QLabel *link = panel.linkLabel();
    const QColor normal(0, 0, 0xFF);
    const QColor hover(0xFF, 0x98, 0x32);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // Start from the bare panel: an earlier test may have left the pointer over the link, and a
    // move to where the pointer already is would not be delivered.
    pointAt(panel, &panel, QPoint(kPanelWidth - 5, kPanelHeight - 5));

    pointAt(panel, link);
    EXPECT_EQ(foreground(link), hover);
    pointAt(panel, panel.titleLabel());
    EXPECT_EQ(foreground(link), normal);

    pointAt(panel, link);
    ASSERT_EQ(foreground(link), hover);
    pointAt(panel, &panel, QPoint(kPanelWidth - 5, kPanelHeight - 5)); // the bare panel
    EXPECT_EQ(foreground(link), normal);

    // Leaving the link straight out of the window restores the colour too.
    pointAt(panel, link);
    ASSERT_EQ(foreground(link), hover);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_EQ(foreground(link), normal);

    // Over the logo the plain colour comes back as well. (The pointer moves to another spot of
    // the link: a move to where it already is would not be delivered.)
    pointAt(panel, link, QPoint(2, link->height() / 2));
    ASSERT_EQ(foreground(link), hover);
    pointAt(panel, panel.logo());
    EXPECT_EQ(foreground(link), normal);

    // A new page starts with the link in its plain colour.
    pointAt(panel, link);
    ASSERT_EQ(foreground(link), hover);
    TitlePanelContent next = itemContent(logoFile);
    next.linkColour = 0x00FF00;
    panel.showTitlePanel(next);
    EXPECT_EQ(foreground(link), QColor(0, 0xFF, 0));
}

TEST_F(TitlePanelWidgetTest, ClickEmitsLinkTagAndButton)
{
    TitlePanelContent content = itemContent(logoFile);
    content.link = QStringLiteral("https://exa") + QChar(0) + QStringLiteral("mple.org/");
    panel.showTitlePanel(content);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QLabel *link = panel.linkLabel();
    QSignalSpy spy(&panel, &TitlePanelWidget::linkActivated);

    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(link, Qt::RightButton);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("https://example.org/")); // NUL removed
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("Site7"));
    EXPECT_EQ(spy.at(0).at(2).value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(spy.at(1).at(2).value<Qt::MouseButton>(), Qt::RightButton);

    // Pressed on the link but released elsewhere, or a click on the title: no click.
    QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 50, -20));
    QTest::mouseClick(panel.titleLabel(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 2);

    // The banner's link carries its own tag.
    TitlePanelContent banner = itemContent(logoFile);
    banner.showBanner = true;
    banner.linkTag = QStringLiteral("EXT");
    panel.showTitlePanel(banner);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(1).toString(), QStringLiteral("EXT"));
}

TEST_F(TitlePanelWidgetTest, BannerShowsThePictureTitleAndAddress)
{
    const QString bannerFile = writeLogo(dir, QSize(120, 50), QStringLiteral("banner.png"));
    TitlePanelContent content;
    content.showBanner = true;
    content.logoFile = bannerFile;
    content.title = QStringLiteral("Brindle, officially supported by Vantory...");
    content.link = QStringLiteral("https://maker.example/");
    content.linkTag = QStringLiteral("EXT");
    content.linkCaption = QStringLiteral("Link: "); // never shown on the banner
    panel.showTitlePanel(content);
    const QLabel *logo = panel.logo();
    const QLabel *title = panel.titleLabel();
    const QLabel *link = panel.linkLabel();

    EXPECT_EQ(logo->geometry(), QRect(0, (kPanelHeight - 50) / 2, 120, 50));
    EXPECT_EQ(logo->pixmap().toImage().pixelColor(60, 25), QColor(10, 200, 30));
    EXPECT_EQ(title->x(), 120); // right against the picture
    EXPECT_EQ(title->y(),
              logo->y() + logo->height() / 2 - (link->height() + title->height() + 6) / 2);
    EXPECT_EQ(link->pos(), QPoint(title->x(), title->y() + title->height() + 6));
    EXPECT_EQ(link->text(), QStringLiteral("https://maker.example/"));
    EXPECT_FALSE(title->isHidden());
    EXPECT_FALSE(link->isHidden());
    EXPECT_TRUE(panel.captionLabel()->isHidden());

    // Back to an item page: the caption returns and the logo moves off the edge.
    panel.showTitlePanel(itemContent(logoFile));
    EXPECT_FALSE(panel.captionLabel()->isHidden());
    EXPECT_EQ(logo->x(), 2);
}

TEST(LinkClickActionTest, DecidesByTagSettingAndButton)
{
    struct Case
    {
        const char *tag;
        QString link;
        qint32 setting;
        Qt::MouseButton button;
        LinkClickAction expected;
    };
    const QString address = QStringLiteral("https://example.org/a");
    const Case cases[] = {
        // A subscription's link: the page view unless its setting is above 0 or the right
        // button clicked.
        {"Site7", address, 0, Qt::LeftButton, LinkClickAction::OpenInPageView},
        {"Site7", address, -1, Qt::LeftButton, LinkClickAction::OpenInPageView},
        {"Site7", address, 1, Qt::LeftButton, LinkClickAction::OpenExternally},
        {"Site7", address, 3, Qt::LeftButton, LinkClickAction::OpenExternally},
        {"Site7", address, 0, Qt::RightButton, LinkClickAction::OpenExternally},
        // The subscription page's link follows the same rule.
        {"SITE", address, 0, Qt::LeftButton, LinkClickAction::OpenInPageView},
        {"SITE", address, 0, Qt::RightButton, LinkClickAction::OpenExternally},
        {"SITE", address, 1, Qt::LeftButton, LinkClickAction::OpenExternally},
        // The maker's link always leaves the program, whatever the setting or button.
        {"EXT", address, 0, Qt::LeftButton, LinkClickAction::OpenMakerSite},
        {"EXT", address, 0, Qt::RightButton, LinkClickAction::OpenMakerSite},
        {"ext", address, 0, Qt::LeftButton, LinkClickAction::OpenInPageView}, // tags are exact
        // Nothing to open: an empty link, or one of NUL characters only.
        {"Site7", QString(), 1, Qt::LeftButton, LinkClickAction::Nothing},
        {"EXT", QString(), 0, Qt::LeftButton, LinkClickAction::Nothing},
        {"Site7", QString(2, QChar(0)), 0, Qt::LeftButton, LinkClickAction::Nothing},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(linkClickAction(QString::fromLatin1(c.tag), c.link, c.setting, c.button),
                  c.expected)
            << c.tag << " setting " << c.setting << " button " << int(c.button);
    }
    // The button defaults to the left one.
    EXPECT_EQ(linkClickAction(QStringLiteral("Site7"), address, 0),
              LinkClickAction::OpenInPageView);
}

TEST(ColourFromValueTest, ReadsRedGreenBlueFromLowToHigh)
{
    EXPECT_EQ(colourFromValue(0x0000FF), QColor(0xFF, 0, 0));
    EXPECT_EQ(colourFromValue(0x00FF00), QColor(0, 0xFF, 0));
    EXPECT_EQ(colourFromValue(0xFF0000), QColor(0, 0, 0xFF));
    EXPECT_EQ(colourFromValue(0x3298FF), QColor(0xFF, 0x98, 0x32));
}

} // namespace
} // namespace brindle
