/*
 * Drives one libcurl multi handle per thread from Qt's event loop. libcurl's socket callback
 * reaches watch(), which keeps a read and a write notifier per socket, and its timer callback arms
 * one single-shot timer. Both the notifiers and the timer call act(), which runs one socket
 * action, drains the finished transfers and reports them through stepped(). Instances are shared
 * through a thread-local weak pointer, and the deleter holds back destruction while act() is on
 * the stack.
 */
#include "platform/curl_multi.h"

#include <QSocketNotifier>
#include <QTimer>

#include <mutex>

namespace brindle {

namespace {

// Weak, so the thread alone keeps nothing alive; once every owner has let go, the next call makes
// a new instance.
thread_local std::weak_ptr<CurlMulti> t_multi;

} // namespace

std::shared_ptr<CurlMulti> CurlMulti::forThisThread()
{
    static std::once_flag initialised;
    // curl_global_init must run once per process, before any handle is made, and is not itself
    // safe to race, hence call_once.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::shared_ptr<CurlMulti> multi = t_multi.lock();
    if (!multi) {
        // Released from within one of its own steps (the last owner went away in a handler), it
        // goes when the step is over.
        multi.reset(new CurlMulti, [](CurlMulti *released) {
            // Deleting here while act() runs would free the object under it; act() deletes it
            // instead once the outermost step ends.
            if (released->m_stepping)
                released->m_released = true;
            else
                delete released;
        });
        t_multi = multi;
    }
    return multi;
}

CurlMulti::CurlMulti() : m_multi(curl_multi_init()), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // A timeout reaches libcurl as an action on CURL_SOCKET_TIMEOUT with no socket events.
    connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, MaxConnectionsPerHost);
}

CurlMulti::~CurlMulti()
{
    // Closes the connections still kept open; the notifiers go with this object.
    curl_multi_cleanup(m_multi);
}

bool CurlMulti::add(CURL *easy)
{
    return curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL *easy)
{
    curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *multi = static_cast<CurlMulti *>(self);
    // A negative value cancels the timer; 0 means act at once, which the timer does on the next
    // pass of the event loop.
    if (timeoutMs < 0)
        multi->m_timer->stop();
    else
        multi->m_timer->start(int(timeoutMs));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    // A socket seen for the first time gets an empty entry here.
    Watch &watch = m_watches[socket];
    const auto follow = [&](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool wanted,
                            int event) {
        // Notifiers are made only when a direction is first wanted, and are then disabled rather
        // than deleted while it is not.
        if (wanted && !notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, event] { act(socket, event); });
        }
        if (notifier)
            notifier->setEnabled(wanted);
    };
    const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    follow(watch.read, QSocketNotifier::Read, reading, CURL_CSELECT_IN);
    follow(watch.write, QSocketNotifier::Write, writing, CURL_CSELECT_OUT);
    // For CURL_POLL_REMOVE both directions are unwanted, so the notifiers were already disabled
    // above. deleteLater is needed because this may run inside act() called from that very
    // notifier's activated signal.
    if (what == CURL_POLL_REMOVE) {
        // The socket may be closed next and its number handed out again at once.
        for (QSocketNotifier *notifier : {watch.read, watch.write}) {
            if (notifier)
                notifier->deleteLater();
        }
        m_watches.erase(socket);
    }
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    ++m_stepping;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    Ended ended;
    int left = 0;
    // Drained here, after the action, rather than in callbacks, because libcurl must not be
    // re-entered; only CURLMSG_DONE messages are kept.
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            ended.emplace_back(message->easy_handle, message->data.result);
    }
    emit stepped(ended);
    // Handlers of stepped() may drop the last owner, which only sets m_released; the object goes
    // when the count returns to zero.
    if (--m_stepping == 0 && m_released)
        delete this;
}

} // namespace brindle
