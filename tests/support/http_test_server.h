#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <chrono>
#include <utility>

class QTcpSocket;

namespace brindle::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests, running on the thread that creates it (the
// tests' event loop drives it). Each test registers the answer for each path it needs; any
// other path gets "404 Not Found". Every answer closes its connection.
//
//     HttpTestServer server;
//     ASSERT_TRUE(server.listen());
//     server.route(u"/news.xml"_s, HttpTestServer::ok("<rss/>"));
//     fetch(server.url(u"/news.xml"_s));
//     EXPECT_EQ(server.hits(u"/news.xml"_s), 1);
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Without it the end of the body is the end of the connection.
        bool sendContentLength = true;
        // Above 0: after the headers the body goes out in pieces of this many bytes, one
        // piece per interval.
        qsizetype chunkSize = 0;
        std::chrono::milliseconds chunkInterval{0};
        // Read the request, then close the connection without a byte of answer.
        bool closeWithoutAnswer = false;
        // Sent as it is in place of a composed answer (status line, headers and body).
        QByteArray raw;
        // With pieces: the body again and again, never ending.
        bool endless = false;
        // With pieces: after this many bytes of body the connection is reset (RST).
        qint64 resetAfter = -1;

        Response &header(const QByteArray &name, const QByteArray &value)
        {
            headers.append({name, value});
            return *this;
        }
    };

    // 200 with the body and its Content-Type.
    static Response ok(const QByteArray &body,
                       const QByteArray &contentType = QByteArrayLiteral("application/rss+xml"));
    // The status with a short HTML page as body.
    static Response status(int code);
    // A redirect to the location (absolute or relative).
    static Response redirect(const QByteArray &location, int code = 302);
    // 200 with the body in pieces sent on a timer.
    static Response slow(const QByteArray &body, qsizetype chunkSize,
                         std::chrono::milliseconds interval);
    static Response closeWithoutAnswer();
    // These bytes and nothing else, then the connection closes.
    static Response rawAnswer(const QByteArray &bytes);

    explicit HttpTestServer(QObject *parent = nullptr);
    ~HttpTestServer() override;

    // Listens on 127.0.0.1 on a free port, or on another loopback address (127.0.0.2 stands for
    // a second host).
    bool listen(const QString &address = QStringLiteral("127.0.0.1"));
    // Stops listening: connections to port() are refused from now on.
    void close();
    quint16 port() const { return m_port; }
    // "http://<address>:<port>" followed by the path (which starts with '/').
    QString url(const QString &path) const;

    // The path is the request target as sent: path and query, still percent-encoded.
    void route(const QString &path, const Response &response);
    int hits(const QString &path) const { return m_hits.value(path); }
    // Every path requested, in order; and the connections accepted, answered or not.
    const QStringList &requests() const { return m_requests; }
    int connections() const { return m_connections; }
    // Request line and headers of the last request for the path, as received.
    QByteArray lastRequest(const QString &path) const { return m_lastRequest.value(path); }

private:
    void accept();
    void answer(QTcpSocket *socket, const QByteArray &head);

    QTcpServer m_server;
    QString m_address;
    quint16 m_port = 0;
    int m_connections = 0;
    QStringList m_requests;
    QHash<QString, Response> m_routes;
    QHash<QString, int> m_hits;
    QHash<QString, QByteArray> m_lastRequest;
};

} // namespace brindle::test
