#pragma once

#include <QObject>

#include <curl/curl.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace brindle {

// One libcurl multi handle per thread, driven by that thread's event loop: a socket notifier for
// each socket libcurl watches and one timer for its timeouts. No thread of its own and no loop of
// its own. Every download service of the thread shares it, so connections are reused between
// them and the limit per host holds for all of them together.
//
// libcurl must not be called back into from its own callbacks, so nothing is announced from
// there: after each step stepped() reports the transfers that ended, and the owners of the
// transfers look at what their callbacks collected.
class CurlMulti : public QObject
{
    Q_OBJECT
public:
    using Ended = std::vector<std::pair<CURL *, CURLcode>>;

    // Connections kept open to one host at most.
    static constexpr long MaxConnectionsPerHost = 2;

    // The thread's instance, made on first use; it lives while someone holds it.
    static std::shared_ptr<CurlMulti> forThisThread();
    ~CurlMulti() override;

    // The transfer starts on the next step (from the event loop, never inside this call).
    bool add(CURL *easy);
    // Never from inside a libcurl callback.
    void remove(CURL *easy);

signals:
    // A step ran; the transfers in ended are finished and still added (remove them).
    void stepped(const brindle::CurlMulti::Ended &ended);

private:
    CurlMulti();
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);

    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    CURLM *m_multi;
    QTimer *m_timer;
    int m_stepping = 0; // steps under way: a handler that runs the event loop nests one
    bool m_released = false;
    std::map<curl_socket_t, Watch> m_watches;
};

} // namespace brindle
