/*
 * The timer runs only while on and not resting; downloadEnded lifts a rest and restarts the timer
 * if still on. switchOff leaves a rest in place, so a later switchOn waits for downloadEnded.
 */
#include "download/queue_tick.h"

#include "download/download_control.h"

namespace brindle {

QueueTick::QueueTick(int intervalMs, std::function<void()> onTick, QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, std::move(onTick));
}

void QueueTick::switchOn()
{
    m_on = true;
    if (!m_waitingForDownload && !m_timer.isActive())
        m_timer.start();
}

void QueueTick::switchOff()
{
    m_on = false;
    m_timer.stop();
}

bool QueueTick::beginDownload(bkDLControl &control, bool rest)
{
    control.setFailOnRedirect(false);
    if (!control.BeginDownload())
        return false;
    // Rests only after a successful start, so a refused one never waits for an end that cannot
    // come.
    if (rest)
        this->rest();
    return true;
}

void QueueTick::rest()
{
    m_waitingForDownload = true;
    m_timer.stop();
}

void QueueTick::downloadEnded()
{
    if (!m_waitingForDownload)
        return;
    m_waitingForDownload = false;
    if (m_on)
        m_timer.start();
}

} // namespace brindle
