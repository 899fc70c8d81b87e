#pragma once

#include "core/options.h"
#include "platform/curl_multi.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace brindle {

class bkDLControl;

// The download controls a queue works with, one for each download that may run at once. A slot
// is busy from the start of its download until everything that download set off has ended (its
// feed's merge included), so that at most that many downloads' bodies are ever held.
class DownloadSlots
{
public:
    // Most downloads that may run at once, whatever is asked for.
    static constexpr int MaxSlots = maxDownloadsAtOnce;
    // Most downloads that run at once from one host: as many as the connections kept to it,
    // so that none waits inside the transfer library with its no-data time running.
    static constexpr int MaxPerHost = int(CurlMulti::MaxConnectionsPerHost);

    // first is the first slot's control; the others are made as needed, children of owner,
    // and handed to wire once to have their signals connected.
    DownloadSlots(bkDLControl &first, QObject *owner, std::function<void(bkDLControl &)> wire);

    // The number of slots in use from now on (1..MaxSlots); busy ones beyond it run to their end.
    void setCount(int count);
    int count() const { return m_count; }
    // The first free control among the slots in use, or null.
    bkDLControl *freeControl() const;
    // Whether a download from this address may start now (fewer than MaxPerHost run from its host).
    bool hostHasRoom(const QString &url) const;
    int busyCount() const { return int(m_hosts.size()); }
    bool isBusy(const bkDLControl &control) const { return m_hosts.contains(&control); }
    // Whether a download of that action runs on one of the controls.
    bool runsAction(const QString &action) const;

    void occupy(const bkDLControl &control, const QString &url);
    void release(const bkDLControl &control);

private:
    QList<bkDLControl *> m_controls;
    QObject *m_owner;
    std::function<void(bkDLControl &)> m_wire;
    int m_count = 1;
    // The host of each busy slot's download.
    QHash<const bkDLControl *, QString> m_hosts;
};

} // namespace brindle
