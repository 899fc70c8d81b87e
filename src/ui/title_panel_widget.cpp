/*
 * Fills and arranges the strip above the page view. showTitlePanel keeps the content, loads the
 * logo (falling back to the built-in one), sets the label texts and colours, then places the
 * children by hand in one of three arrangements: banner, the subscription page's three lines, or
 * an item's title over a caption and link line. resizeEvent re-runs the placement with the stored
 * content. One event filter, installed on the panel and on its four labels, drives the link's
 * hover colour and turns a press and release of the same button over the link into linkActivated.
 * Colours arrive as packed integers and are split by colourFromValue.
 */
#include "ui/title_panel_widget.h"

#include "feed/text_decoding.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

// The resource initialiser is declared by the macro and must live in the global namespace.
static void initTitleResources()
{
    // Registers the built-in "title" resources, so the ":/title/" path of the default logo can be
    // loaded; the constructor calls this before its first showTitlePanel.
    Q_INIT_RESOURCE(title);
}

namespace brindle {

const QString &TitlePanelWidget::defaultLogoFile()
{
    // Built on the first call and returned by reference, so every caller reads the same string.
    static const QString file = QStringLiteral(":/title/default_logo.svg");
    return file;
}

const QString &TitlePanelWidget::siteLinkTag()
{
    static const QString tag = QStringLiteral("SITE");
    return tag;
}

const QString &TitlePanelWidget::makerLinkTag()
{
    static const QString tag = QStringLiteral("EXT");
    return tag;
}

LinkClickAction linkClickAction(const QString &linkTag, const QString &link,
                                qint32 externalBrowserSetting, Qt::MouseButton button)
{
    // NUL characters are stripped first, so an address made only of them counts as empty; the link
    // signal strips them the same way.
    QString address = link;
    address.remove(QChar(0));
    if (address.isEmpty())
        return LinkClickAction::Nothing;
    // The maker's tag is checked before the setting and the button: tag "EXT" with setting 0 and
    // the left button still gives OpenMakerSite.
    if (linkTag == TitlePanelWidget::makerLinkTag())
        return LinkClickAction::OpenMakerSite;
    // Setting 0 and left button gives OpenInPageView; setting 1 or the right button gives
    // OpenExternally. A setting of 0 or below counts as off.
    if (externalBrowserSetting > 0 || button == Qt::RightButton)
        return LinkClickAction::OpenExternally;
    return LinkClickAction::OpenInPageView;
}

QColor colourFromValue(qint32 value)
{
    // The low byte is red, the next green, the third blue, and the top byte is dropped: 0x00FF8040
    // gives red 64, green 128, blue 255.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

namespace {

QLabel *makeLabel(QWidget *parent, const QString &name)
{
    // Created as a child of the panel, so Qt's parent ownership deletes it with the panel.
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Titles and links come from feeds: never let them turn into markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setContentsMargins(0, 0, 0, 0);
    label->setMargin(0);
    label->setIndent(0);
    // Tracking makes MouseMove arrive with no button held, which the hover colour in eventFilter
    // relies on.
    label->setMouseTracking(true);
    return label;
}

void setForeground(QLabel *label, const QColor &colour)
{
    // The label's palette is copied, one role changed and assigned back, so the other roles stay
    // as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill the Window colour of a plain widget or label would not be painted.
    widget->setAutoFillBackground(true);
}

} // namespace

TitlePanelWidget::TitlePanelWidget(QWidget *parent) : QWidget(parent)
{
    initTitleResources();
    setObjectName(QStringLiteral("picTitle"));
    setMouseTracking(true);

    m_logo = makeLabel(this, QStringLiteral("picTitleLogo"));
    m_title = makeLabel(this, QStringLiteral("lblTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_caption = makeLabel(this, QStringLiteral("lblLinkTitle"));
    m_link = makeLabel(this, QStringLiteral("lblLink"));
    m_link->setCursor(Qt::PointingHandCursor);

    // The filter goes on every label and on the panel itself: the link's own events drive its
    // hover and click, moves over the rest reset its colour.
    for (QWidget *child : {static_cast<QWidget *>(m_logo), static_cast<QWidget *>(m_title),
                           static_cast<QWidget *>(m_caption), static_cast<QWidget *>(m_link)}) {
        child->installEventFilter(this);
    }
    installEventFilter(this);

    // Hidden until a placement routine decides which lines the current content shows.
    m_title->hide();
    m_caption->hide();
    m_link->hide();
    // Empty content gives the panel its default logo and colours from the start.
    showTitlePanel(TitlePanelContent{});
}

void TitlePanelWidget::showTitlePanel(const TitlePanelContent &content)
{
    // Kept so that resizes and hover changes can work from it later.
    m_content = content;

    // A picture that is missing or cannot be read leaves the default logo in its place, so the
    // title never sits against an empty gap.
    m_logoPicture = QPixmap();
    // A failed load leaves the pixmap null, which is what the fallback below tests.
    if (!content.logoFile.isEmpty())
        m_logoPicture.load(content.logoFile);
    if (m_logoPicture.isNull() && !content.hideLogo)
        m_logoPicture.load(defaultLogoFile());
    m_logo->setPixmap(m_logoPicture);
    // A hidden logo takes no room: with size 0×0 the placements put the text at logoLeft and
    // centre it on logoTop.
    m_logo->resize(content.hideLogo ? QSize(0, 0) : m_logoPicture.size());
    m_logo->setVisible(!content.hideLogo);

    // Shown as plain text: markup tags out, numeric references decoded; the stored title stays.
    m_title->setText(plainDisplayText(content.title));
    m_caption->setText(content.linkCaption);
    m_link->setText(content.link);
    // Texts and font must be set before placing, because the placements size each label to its
    // text with adjustSize.
    applyColours();
    placeChildren();
    update();
}

void TitlePanelWidget::applyColours()
{
    const QColor background = colourFromValue(m_content.backgroundColour);
    setBackground(this, background);
    // The logo gets the panel's background as well, so transparent parts of the picture match it.
    setBackground(m_logo, background);
    setForeground(m_title, colourFromValue(m_content.titleColour));
    setForeground(m_caption, colourFromValue(m_content.captionColour));
    // Always the normal link colour; the hover colour returns only on the next Enter or move over
    // the link.
    setLinkColour(colourFromValue(m_content.linkColour));
}

void TitlePanelWidget::setLinkColour(const QColor &colour)
{
    setForeground(m_link, colour);
}

void TitlePanelWidget::placeChildren()
{
    if (m_content.showBanner) {
        placeBanner();
        return;
    }
    // Centres the logo vertically: panel 100 px high, logo 64 px gives a top of 18. A logo taller
    // than the panel gets a negative top.
    const int logoTop = (height() - m_logo->height()) / 2;
    m_logo->move(TitlePanelContent::logoLeft, logoTop);
    m_title->adjustSize();
    // Only the "SITE" tag uses the three-line layout; any other tag, an empty one included, uses
    // the item layout.
    if (m_content.linkTag == siteLinkTag())
        placeSiteLines(logoTop);
    else
        placeItemLines(logoTop);
}

void TitlePanelWidget::placeBanner()
{
    // The banner picture runs from the left edge with the title right against it; the address
    // sits under the title without a caption.
    const int logoTop = (height() - m_logo->height()) / 2;
    // Unlike the other layouts, the banner starts at x 0 and the title follows with no titleGap.
    m_logo->move(0, logoTop);
    m_title->adjustSize();
    m_link->adjustSize();
    const int left = m_logo->x() + m_logo->width();
    // Title and link form one block centred on the logo's middle; the caption is hidden and takes
    // no part.
    const int top = logoTop + m_logo->height() / 2 -
                    (m_link->height() + m_title->height() + TitlePanelContent::lineGap) / 2;
    m_title->move(left, top);
    m_link->move(left, top + m_title->height() + TitlePanelContent::lineGap);
    m_caption->hide();
    m_title->show();
    m_link->show();
}

void TitlePanelWidget::placeSiteLines(int logoTop)
{
    const int left = m_logo->x() + m_logo->width() + TitlePanelContent::titleGap;
    if (m_content.link.isEmpty()) {
        // Without a link the title stands alone, centred on the logo.
        m_title->move(left, logoTop + m_logo->height() / 2 - m_title->height() / 2);
        // Cleared as well as hidden, so no old text stays in the labels.
        m_link->clear();
        m_caption->clear();
        m_link->hide();
        m_caption->hide();
        m_title->show();
        return;
    }
    m_link->adjustSize();
    m_caption->adjustSize();
    // The block of three lines is centred on the logo's middle: logoTop 18 and logo 64 give middle
    // 50; title 16, link 14, caption 14 and two 2 px gaps make 48, so the title's top is 26, the
    // link's 44 and the caption's 60.
    const int top =
        logoTop + m_logo->height() / 2 -
        (m_link->height() + m_title->height() + m_caption->height() + 2 * siteLineGap) / 2;
    m_title->move(left, top);
    m_link->move(left, top + m_title->height() + siteLineGap);
    // Here the caption goes below the link, not in front of it as in the item layout.
    m_caption->move(left, m_link->y() + m_link->height() + siteLineGap);
    m_title->show();
    m_link->show();
    m_caption->show();
}

void TitlePanelWidget::placeItemLines(int logoTop)
{
    m_caption->adjustSize();
    m_link->adjustSize();
    const int left = m_logo->x() + m_logo->width() + TitlePanelContent::titleGap;
    // Caption and link share one line, so only the caption's height enters the centring.
    const int top = logoTop + m_logo->height() / 2 -
                    (m_title->height() + m_caption->height() + TitlePanelContent::lineGap) / 2;
    m_title->move(left, top);
    const int lineTop = top + m_title->height() + TitlePanelContent::lineGap;
    m_caption->move(left, lineTop);
    // The link starts where the caption, sized to its text just above, ends.
    m_link->move(left + m_caption->width(), lineTop);
    m_title->show();
    m_caption->show();
    m_link->show();
}

void TitlePanelWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The base handler runs first; the re-placement then centres the logo on the new height.
    placeChildren();
}

bool TitlePanelWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_link) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            setLinkColour(colourFromValue(m_content.linkHoverColour));
            break;
        case QEvent::Leave:
            setLinkColour(colourFromValue(m_content.linkColour));
            break;
        case QEvent::MouseButtonPress:
            // Only the latest press is kept: press left, press right, release left leaves right
            // stored, so no click is reported.
            m_lastButton = static_cast<QMouseEvent *>(event)->button();
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const Qt::MouseButton button = mouse->button();
            // A click is a press and release of the same button over the label.
            if (button == m_lastButton && m_link->rect().contains(mouse->position().toPoint()) &&
                (button == Qt::LeftButton || button == Qt::RightButton)) {
                QString address = m_link->text();
                address.remove(QChar(0));
                emit linkActivated(address, m_content.linkTag, button);
            }
            // Reset after every release, so a release with no press on the link never counts as a
            // click.
            m_lastButton = Qt::NoButton;
            break;
        }
        default:
            break;
        }
    } else if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        // Anywhere else on the panel the link loses its hover colour, even if no leave event
        // reached it (a fast move out of the window). A move the link itself ignored reaches
        // the panel too, so the pointer's place decides, not the receiver.
        const auto *pointer = static_cast<QSinglePointEvent *>(event);
        // The global pointer position is mapped into the link's coordinates; a hidden link always
        // gets back its normal colour.
        const QPoint overLink = m_link->mapFromGlobal(pointer->globalPosition().toPoint());
        if (m_link->isHidden() || !m_link->rect().contains(overLink))
            setLinkColour(colourFromValue(m_content.linkColour));
    }
    // The base filter does not consume the event, so the labels and the panel still handle it.
    return QWidget::eventFilter(watched, event);
}

} // namespace brindle
