#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace brindle {

class bkDLControl;

// The tick that works a download queue off. It is switched on while the queue has work; while
// no further download can start it rests (a tick would find nothing to do, and a 0 ms tick
// would spin) and resumes when a download ends.
class QueueTick : public QObject
{
    Q_OBJECT
public:
    QueueTick(int intervalMs, std::function<void()> onTick, QObject *parent = nullptr);

    void switchOn();
    void switchOff();
    // On, also while it rests for a download.
    bool isOn() const { return m_on; }

    // Starts the control's download as a queue does (redirects followed) and, with rest, rests
    // the tick until downloadEnded(). False when the download could not start.
    bool beginDownload(bkDLControl &control, bool rest = true);
    // Rests the tick until the next downloadEnded(); only while a download runs.
    void rest();
    // A download begun above completed, failed or was cancelled.
    void downloadEnded();

private:
    QTimer m_timer;
    bool m_on = false;
    bool m_waitingForDownload = false;
};

} // namespace brindle
