/*
 * One popup alert window: a title strip with a close image above a message body, drawn from SVG
 * artwork, that rises from below the work area, stays for a given time and falls back before it
 * closes. Display fills in the texts, takes a stacking slot from the shared AlertSlots, gets its
 * starting frame in twips from placeAlert and starts the timer. tmrAlert_Timer then moves through
 * the phases SlidingIn, Shown and SlidingOut, and each step reaches the screen through applyFrame.
 * An event filter on the child widgets handles hover and clicks, and the slot is given back once,
 * in closeEvent or otherwise in the destructor.
 */
#include "ui/alert_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The resources live in a static library: their registration must be pulled in by hand, and
// Q_INIT_RESOURCE only works outside a namespace.
static void initAlertResources()
{
    Q_INIT_RESOURCE(alert);
}

namespace brindle {

namespace {

// Kept between the title's right end and the close image, and on each side of the message lines.
constexpr int kTextMarginPixels = 4;
// Longer messages are cut before they are measured: an alert shows a few short lines.
constexpr int kMaximumMessageLength = 4000;

QFont alertFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    return font;
}

// The artwork, read once for every alert: its rendered sizes are cached with the icons.
struct AlertArtwork
{
    QIcon strip{QStringLiteral(":/alert/alert_strip.svg")};
    QIcon body{QStringLiteral(":/alert/alert_body.svg")};
    QIcon closeNormal{QStringLiteral(":/alert/alert_close.svg")};
    QIcon closeHot{QStringLiteral(":/alert/alert_close_hot.svg")};
};

const AlertArtwork &artwork()
{
    // The resources are registered before the static artwork is first built, because the icons are
    // read from the resource paths.
    initAlertResources();
    // A function-local static: it is built on first use and shared by every alert after that.
    static const AlertArtwork pictures;
    return pictures;
}

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // titles and messages come from feeds
    label->setFont(alertFont());
    return label;
}

} // namespace

AlertPicture::AlertPicture(const QIcon &picture, QWidget *parent)
    : QWidget(parent), m_picture(picture)
{}

void AlertPicture::setPicture(const QIcon &picture)
{
    m_picture = picture;
    update();
}

QPixmap AlertPicture::pixmapAt(qreal devicePixelRatio) const
{
    // Rendered at the widget's current size and the given device pixel ratio.
    return m_picture.pixmap(size(), devicePixelRatio);
}

void AlertPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), pixmapAt(devicePixelRatioF()));
}

const QColor &AlertWindow::normalColour()
{
    static const QColor colour(57, 77, 132);
    return colour;
}

const QColor &AlertWindow::highlightColour()
{
    static const QColor colour(57, 77, 255);
    return colour;
}

// Tool, frameless, always on top and not taking focus: the alert appears over other windows
// without taking the keyboard away from the user.
AlertWindow::AlertWindow(AlertSlots &alertSlots, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_slots(alertSlots)
{
    setObjectName(QStringLiteral("frmAlert"));
    // Closing deletes the window, which turns AlertCenter's guarded pointer to it into null.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    // Both close pictures are kept so that setCloseLook can switch between them.
    m_closeNormal = artwork().closeNormal;
    m_closeHotIcon = artwork().closeHot;
    m_strip = new AlertPicture(artwork().strip, this);
    m_strip->setObjectName(QStringLiteral("picAlertTitle"));
    m_body = new AlertPicture(artwork().body, this);
    m_body->setObjectName(QStringLiteral("picBody"));
    m_title = plainLabel(m_strip);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_close = new AlertPicture(m_closeNormal, m_strip);
    m_close->setObjectName(QStringLiteral("imgClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_messageLabel = plainLabel(m_body);
    m_messageLabel->setObjectName(QStringLiteral("lblAlert"));
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setCursor(Qt::PointingHandCursor);

    m_strip->setGeometry(0, 0, kWidthPixels, kStripHeightPixels);
    m_body->setGeometry(0, kStripHeightPixels, kWidthPixels, kBodyHeightPixels);
    // The close image keeps the same distance from the strip's right edge as from its top.
    const int closeTop = (kStripHeightPixels - kCloseSizePixels) / 2;
    m_close->setGeometry(kWidthPixels - closeTop - kCloseSizePixels, closeTop, kCloseSizePixels,
                         kCloseSizePixels);
    // Each part, the labels included, reports to eventFilter, because enter, leave and release
    // events go to the child under the mouse, not to the window.
    for (QWidget *part : {static_cast<QWidget *>(m_strip), static_cast<QWidget *>(m_body),
                          static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_title),
                          static_cast<QWidget *>(m_messageLabel)})
        part->installEventFilter(this);
    setMessageLook(false);

    connect(&m_timer, &QTimer::timeout, this, &AlertWindow::tmrAlert_Timer);
}

AlertWindow::~AlertWindow()
{
    // A window deleted without being closed still gives its slot back.
    if (m_phase != Phase::Closed)
        m_slots.release(m_slot);
}

void AlertWindow::Display(const QString &s_Msg, const QString &s_Title, int Duration, bool Restore,
                          const AlertScreen &screen)
{
    m_message = s_Msg;
    m_restore = Restore;
    // A negative duration counts as 0, so the alert stays until it is closed.
    m_duration = std::max(0, Duration);
    m_screen = screen;

    const int titleRight = m_close->x() - kTextMarginPixels;
    const QFontMetrics titleMetrics(m_title->font());
    // The title is cut to the length limit, reduced to one line with its whitespace simplified,
    // then elided to fit between its left offset and the close image.
    m_title->setText(titleMetrics.elidedText(s_Title.left(kMaximumMessageLength).simplified(),
                                             Qt::ElideRight, titleRight - kTitleLeftPixels));
    m_title->adjustSize();
    m_title->move(kTitleLeftPixels, (kStripHeightPixels - m_title->height()) / 2);
    setMessageText(s_Msg);
    Highlight_Alert();

    // The slot is taken before placement because it decides the height the alert stands at; it is
    // 0 when all 100 are taken.
    m_slot = m_slots.take();
    const double tpp = screen.twipsPerPixel;
    // The pixel sizes are turned into twips for placeAlert; at 15 twips per pixel, 10 pixels
    // become 150.
    const auto twips = [tpp](int pixels) { return int(std::lround(pixels * tpp)); };
    AlertPlacementInput input;
    input.workArea = screen.workArea;
    input.twipsPerPixel = tpp;
    input.sizes.stripHeight = twips(kStripHeightPixels);
    input.sizes.bodyHeight = twips(kBodyHeightPixels);
    input.sizes.bodyWidth = twips(kWidthPixels);
    // A frameless window has no border of its own.
    input.slot = m_slot;
    const AlertPlacement placement = placeAlert(input);
    m_frame = placement.start;
    m_fullHeight = placement.fullHeight;

    applyFrame();
    show(); // always on top by its flags: no raise needed
    m_phase = Phase::SlidingIn;
    // Each tick of the timer drives one step of the phase machine in tmrAlert_Timer.
    m_timer.start(kSlideStepMs);
}

void AlertWindow::setMessageText(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QFontMetrics metrics(m_messageLabel->font());
    const int width = kWidthPixels - 2 * kTextMarginPixels;
    // The lines that fit in the body at this font's line spacing, never fewer than 1; for example,
    // a 70-pixel body with 16-pixel spacing holds 4 lines.
    const int maximumLines = std::max(1, kBodyHeightPixels / std::max(1, metrics.lineSpacing()));
    // CRLF, CR and LF each end a line. Lines beyond the limit are dropped, and each remaining line
    // is elided to the body's width.
    QStringList lines = text.left(kMaximumMessageLength).split(lineBreak);
    if (lines.size() > maximumLines)
        lines = lines.mid(0, maximumLines);
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    m_messageLabel->setText(lines.join(u'\n'));
    // As wide as the body, as high as its text, centred 3 pixels above the body's middle.
    const int height = std::min(kBodyHeightPixels, int(lines.size()) * metrics.lineSpacing());
    // For example, a 70-pixel body with 32 pixels of text gives a top of (70 - 32) / 2 - 3 = 16,
    // and the top is never above 0.
    m_messageLabel->setGeometry(0, std::max(0, (kBodyHeightPixels - height) / 2 - 3), kWidthPixels,
                                height);
}

void AlertWindow::Highlight_Alert()
{
    // An underlined message means the hover look is on, so only then is the message reset; the
    // close image is always put back to normal.
    if (m_messageLabel->font().underline())
        setMessageLook(false);
    setCloseLook(false);
}

// The title's colour is set to normal each time as well.
void AlertWindow::setMessageLook(bool highlighted)
{
    QFont font = m_messageLabel->font();
    font.setUnderline(highlighted);
    m_messageLabel->setFont(font);
    QPalette palette = m_messageLabel->palette();
    palette.setColor(QPalette::WindowText, highlighted ? highlightColour() : normalColour());
    m_messageLabel->setPalette(palette);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, normalColour());
    m_title->setPalette(titlePalette);
}

void AlertWindow::setCloseLook(bool hot)
{
    // Swapping the picture repaints it, so a repeated request with no change is skipped.
    if (hot == m_closeHot)
        return;
    m_closeHot = hot;
    m_close->setPicture(hot ? m_closeHotIcon : m_closeNormal);
}

void AlertWindow::applyFrame()
{
    const QRect rect = alertRectInPixels(m_frame, m_screen.workArea, m_screen.twipsPerPixel);
    // Most steps of a slide are shorter than a pixel: only a visible change goes to the screen.
    if (rect != geometry())
        setGeometry(rect);
}

void AlertWindow::tmrAlert_Timer()
{
    switch (m_phase) {
    case Phase::SlidingIn:
        m_frame = slideInStep(m_frame, m_fullHeight);
        applyFrame();
        // Rising ends once the height reaches the full height, which slideInStep never passes.
        if (m_frame.height >= m_fullHeight) {
            m_phase = Phase::Shown;
            // The same timer then waits out the duration, and its next timeout starts the fall;
            // without a duration the timer stops and the alert stays.
            if (m_duration > 0)
                m_timer.start(m_duration);
            else
                m_timer.stop();
        }
        break;
    case Phase::Shown:
        m_phase = Phase::SlidingOut;
        m_timer.start(kSlideStepMs);
        break;
    case Phase::SlidingOut:
        // The alert shrinks only while it is above the closed height. The second check closes it
        // in the same tick that reaches that height, or at once if it was already no higher.
        if (m_frame.height > kAlertClosedHeight) {
            m_frame = slideOutStep(m_frame);
            applyFrame();
        }
        if (m_frame.height <= kAlertClosedHeight)
            closeNow();
        break;
    case Phase::Created:
    case Phase::Closed:
        // No slide runs in these phases, so the timer is stopped.
        m_timer.stop();
        break;
    }
}

void AlertWindow::closeNow()
{
    m_timer.stop();
    // close() passes through closeEvent, which frees the slot, and the window is then deleted on
    // close.
    close();
}

void AlertWindow::closeEvent(QCloseEvent *event)
{
    m_timer.stop();
    // The phase guard frees the slot only once, even if close events repeat, and stops the
    // destructor from freeing it a second time.
    if (m_phase != Phase::Closed) {
        // Slot 0 (all taken) frees nothing.
        m_slots.release(m_slot);
        m_phase = Phase::Closed;
    }
    QWidget::closeEvent(event);
}

bool AlertWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        // Entering the message gives it the hover look and resets the close image, while entering
        // any other part clears both looks.
        if (watched == m_messageLabel) {
            setMessageLook(true);
            setCloseLook(false);
        } else if (watched == m_close) {
            setCloseLook(true);
        } else {
            Highlight_Alert();
        }
        break;
    case QEvent::Leave:
        // Leaving the alert from the message or the close image leaves no hover look behind.
        if (watched == m_messageLabel || watched == m_close)
            Highlight_Alert();
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left-button release counts as a click.
        if (mouse->button() != Qt::LeftButton)
            break;
        auto *widget = static_cast<QWidget *>(watched);
        // The release goes to the widget that got the press; ending outside its rectangle means
        // the user dragged away.
        if (!widget->rect().contains(mouse->position().toPoint()))
            break; // released outside: no click
        if (watched == m_close) {
            closeNow();
            return true;
        }
        if (watched == m_messageLabel) {
            // An alert that restores leaves closing to AlertCenter, whose restoreClicked closes
            // all alerts after running the restore handler.
            if (m_restore)
                emit restoreRequested();
            else
                closeNow();
            return true;
        }
        break;
    }
    default:
        break;
    }
    // Events not handled here go on to the parts as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace brindle
