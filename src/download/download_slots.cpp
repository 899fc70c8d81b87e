/*
 * Hands out download controls for parallel downloads: the list starts with the given control and
 * grows to the set count, each new one wired once. A control is busy from occupy to release,
 * whatever it is doing itself; freeControl, busyCount and the per-host limit read only that map.
 */
#include "download/download_slots.h"

#include "download/download_control.h"

#include <QUrl>

#include <algorithm>

namespace brindle {

namespace {

QString hostOf(const QString &url)
{
    // Lowercased, so "Example.com" and "example.com" share a count; addresses without a host all
    // share the empty one.
    return QUrl(url.trimmed()).host().toLower();
}

} // namespace

DownloadSlots::DownloadSlots(bkDLControl &first, QObject *owner,
                             std::function<void(bkDLControl &)> wire)
    : m_controls{&first}, m_owner(owner), m_wire(std::move(wire))
{
    m_wire(first);
}

void DownloadSlots::setCount(int count)
{
    // Lowering the count removes no control; those beyond it just stop being handed out.
    m_count = std::clamp(count, 1, MaxSlots);
    while (m_controls.size() < m_count) {
        auto *control = new bkDLControl(m_controls.first()->messages(), m_owner);
        m_controls.append(control);
        m_wire(*control);
    }
}

bkDLControl *DownloadSlots::freeControl() const
{
    for (int i = 0; i < m_count; ++i) {
        if (!isBusy(*m_controls.at(i)))
            return m_controls.at(i);
    }
    return nullptr;
}

bool DownloadSlots::hostHasRoom(const QString &url) const
{
    const QString host = hostOf(url);
    return std::count(m_hosts.cbegin(), m_hosts.cend(), host) < MaxPerHost;
}

bool DownloadSlots::runsAction(const QString &action) const
{
    // Looks at every control, beyond the count too.
    return std::any_of(m_controls.cbegin(), m_controls.cend(), [&](const bkDLControl *control) {
        return control->DownloadActive() && control->Action() == action;
    });
}

void DownloadSlots::occupy(const bkDLControl &control, const QString &url)
{
    m_hosts.insert(&control, hostOf(url));
}

void DownloadSlots::release(const bkDLControl &control)
{
    m_hosts.remove(&control);
}

} // namespace brindle
