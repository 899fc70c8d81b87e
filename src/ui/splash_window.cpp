#include "ui/splash_window.h"

#include "core/app_context.h"
#include "ui/window_layout.h"
#include "ui/window_placement.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Outside the namespace: the resource initialiser is declared at global scope.
static void initSplashResources()
{
    Q_INIT_RESOURCE(splash);
}

namespace brindle {
namespace {

constexpr int kWindowWidth = 265;
constexpr int kWindowHeight = 225;
constexpr int kPictureTop = 8;
constexpr int kProgressHeight = 16;
constexpr QSize kPictureSize(225, 140); // the artwork's own size, kept if it cannot be drawn

} // namespace

SplashWindow::SplashWindow(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_context(context)
{
    initSplashResources();
    setFixedSize(kWindowWidth, kWindowHeight);

    m_tabs = new QTabWidget(this);
    m_page = new QWidget;
    m_tabs->addTab(m_page, m_context.programName + u' ' + m_context.versionText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    m_picture = new QLabel(m_page);
    const QPixmap artwork(QStringLiteral(":/splash/splash.svg"));
    m_picture->setPixmap(artwork);
    m_picture->setFixedSize(artwork.isNull() ? kPictureSize : artwork.size());
    m_picture->setFocusPolicy(Qt::StrongFocus);

    m_progress = new QProgressBar(m_page);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, progressMaximumFor(0, 0));
    m_progress->setValue(0);

    // The tab bar takes its own mouse presses, so a click on the tab is caught before it.
    m_tabs->tabBar()->installEventFilter(this);
    m_picture->installEventFilter(this);
    // The page's size is known only once the tab widget has laid it out.
    m_page->installEventFilter(this);

    m_closeTimer.setInterval(kCloseIntervalMs);
    connect(&m_closeTimer, &QTimer::timeout, this, &SplashWindow::closeTimerTick);
}

int SplashWindow::progressMaximumFor(int groupCount, int subscriptionCount)
{
    return qMax(2 * (groupCount + subscriptionCount), 2);
}

void SplashWindow::startProgress(int groupCount, int subscriptionCount)
{
    m_progress->setMaximum(progressMaximumFor(groupCount, subscriptionCount));
    m_progress->setValue(0);
}

void SplashWindow::advance()
{
    if (m_progress->value() < m_progress->maximum())
        m_progress->setValue(m_progress->value() + 1);
}

void SplashWindow::closeTimerTick()
{
    ++m_ticks;
    if (m_ticks > kTicksShown)
        close();
}

void SplashWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    centreOnScreen();
    placeControls();
    m_picture->setFocus();
    measurePanelColour();
    m_ticks = 0;
    m_closeTimer.start();
}

void SplashWindow::hideEvent(QHideEvent *event)
{
    m_closeTimer.stop();
    QWidget::hideEvent(event);
}

void SplashWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    close();
}

bool SplashWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched != m_page) {
        close();
        return true;
    }
    if (event->type() == QEvent::Resize && watched == m_page)
        placeControls();
    return QWidget::eventFilter(watched, event);
}

// The picture centred across the page near its top; the bar as wide as the picture and level
// with it, centred in the space below it.
void SplashWindow::placeControls()
{
    const QSize picture = m_picture->size();
    const int left = (m_page->width() - picture.width()) / 2;
    m_picture->move(left, kPictureTop);
    const int pictureBottom = kPictureTop + picture.height();
    const int barTop = pictureBottom + (m_page->height() - pictureBottom - kProgressHeight) / 2;
    m_progress->setGeometry(left, barTop, picture.width(), kProgressHeight);
}

// The toolkit knows the colour of a tab page's background, so it is read from the palette
// rather than from the screen.
void SplashWindow::measurePanelColour()
{
    const QColor colour = m_page->palette().color(QPalette::Window);
    m_context.panelColour = colourValue(colour.red(), colour.green(), colour.blue());
}

void SplashWindow::centreOnScreen()
{
    const QRect area = availableScreenArea(*this);
    if (area.isValid())
        move(centredIn(area, size()).topLeft());
}

} // namespace brindle
