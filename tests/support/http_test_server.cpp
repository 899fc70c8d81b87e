/*
 * Serves canned HTTP answers on a loopback socket for tests. accept() buffers each connection's
 * bytes until the blank line that ends the request head, then passes that head once to answer().
 * answer() records the path and looks up the registered Response, or a 404 page when none is
 * registered. It then writes raw bytes, a whole composed answer, or headers followed by timed body
 * pieces through sendInPieces. The static factories only set Response fields, and every route ends
 * its connection by a close or a reset.
 */
#include "support/http_test_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

namespace brindle::test {

namespace {

// Unknown codes get the generic phrase "Status", so any code can still be sent.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Ends the connection with a reset rather than an orderly close.
void resetConnection(QTcpSocket *socket)
{
    // With lingering on and a zero timeout, closing the socket sends a reset instead of the normal
    // close handshake.
    const linger abrupt = {1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    socket->abort();
}

// Sends the body piece by piece on a timer owned by the socket, then closes the connection.
void sendInPieces(QTcpSocket *socket, const HttpTestServer::Response &response)
{
    // The timer is a child of the socket, so it is destroyed along with the socket when the socket
    // is deleted after disconnecting.
    auto *timer = new QTimer(socket);
    timer->setInterval(response.chunkInterval);
    // Shared so that every timer call adds to one count of body bytes sent, repeats in endless
    // mode included.
    auto sent = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, response] {
        // The modulo wraps back to the start of the body in endless mode. For example, a 100-byte
        // body in 64-byte pieces writes bytes 0-63, then 64-99, then 0-63 again. answer() only
        // starts this with a non-empty body, which the modulo needs.
        const qsizetype at = qsizetype(*sent % response.body.size());
        socket->write(response.body.mid(at, response.chunkSize));
        *sent += qMin(response.chunkSize, response.body.size() - at);
        // A reset takes precedence over the normal end, and it also stops an endless body.
        if (response.resetAfter >= 0 && *sent >= response.resetAfter) {
            timer->stop();
            socket->flush();
            resetConnection(socket);
        } else if (!response.endless && *sent >= response.body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start();
}

} // namespace

HttpTestServer::Response HttpTestServer::ok(const QByteArray &body, const QByteArray &contentType)
{
    Response response;
    response.body = body;
    // header() returns the response itself, so the filled copy is returned.
    return response.header("Content-Type", contentType);
}

HttpTestServer::Response HttpTestServer::status(int code)
{
    Response response;
    response.status = code;
    // For example, status(404) gives the body "<html><body>404 Not Found</body></html>".
    response.body =
        "<html><body>" + QByteArray::number(code) + ' ' + reasonPhrase(code) + "</body></html>";
    return response.header("Content-Type", "text/html");
}

HttpTestServer::Response HttpTestServer::redirect(const QByteArray &location, int code)
{
    Response response;
    response.status = code;
    // There is no body, so the Content-Length sent is 0.
    return response.header("Location", location);
}

HttpTestServer::Response HttpTestServer::slow(const QByteArray &body, qsizetype chunkSize,
                                              std::chrono::milliseconds interval)
{
    // Built from ok(), so it keeps ok()'s default Content-Type.
    Response response = ok(body);
    response.chunkSize = chunkSize;
    response.chunkInterval = interval;
    return response;
}

HttpTestServer::Response HttpTestServer::closeWithoutAnswer()
{
    Response response;
    // raw stays empty, so answer() writes nothing and closes.
    response.closeWithoutAnswer = true;
    return response;
}

HttpTestServer::Response HttpTestServer::rawAnswer(const QByteArray &bytes)
{
    Response response;
    response.raw = bytes;
    return response;
}

HttpTestServer::HttpTestServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::accept);
}

HttpTestServer::~HttpTestServer() = default;

bool HttpTestServer::listen(const QString &address)
{
    // Port 0 lets the system pick a free port; serverPort() then reads the port it chose.
    if (!m_server.listen(QHostAddress(address), 0))
        return false;
    m_address = address;
    m_port = m_server.serverPort();
    return true;
}

// Connections that are already open are left as they are.
void HttpTestServer::close()
{
    m_server.close();
}

QString HttpTestServer::url(const QString &path) const
{
    return QStringLiteral("http://") + m_address + u':' + QString::number(m_port) + path;
}

void HttpTestServer::route(const QString &path, const Response &response)
{
    // A later route for the same path replaces the earlier one.
    m_routes.insert(path, response);
}

void HttpTestServer::accept()
{
    // One newConnection signal can stand for several queued connections, so the loop drains them
    // all.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Counted on accept, even when no request ever arrives.
        ++m_connections;
        struct Exchange
        {
            QByteArray received;
            bool answered = false;
        };
        // One Exchange per socket, kept alive by the lambda for as long as the connection lasts.
        auto exchange = std::make_shared<Exchange>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, exchange] {
            exchange->received.append(socket->readAll());
            const qsizetype end = exchange->received.indexOf("\r\n\r\n");
            // Once answered, later bytes such as a request body are still buffered but never
            // trigger a second answer.
            if (end < 0 || exchange->answered)
                return;
            exchange->answered = true;
            // The head handed on excludes the blank line.
            answer(socket, exchange->received.left(end));
        });
        // Deleting the socket on disconnect also deletes any piece timer it owns.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpTestServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    // "GET /path?query HTTP/1.1"
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // The second token is the target, query included; a malformed request line gives an empty
    // path.
    const QString path =
        requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    // Counted before the lookup, so paths answered with 404 are counted too.
    ++m_hits[path];
    m_requests.append(path);
    // Each line with its own line end, the last header's included.
    m_lastRequest.insert(path, head + "\r\n");

    // Paths without a route get the 404 page.
    const Response response = m_routes.value(path, status(404));
    // Here raw is sent alone; for closeWithoutAnswer it is empty, so nothing is written.
    if (response.closeWithoutAnswer || !response.raw.isEmpty()) {
        socket->write(response.raw);
        socket->disconnectFromHost();
        return;
    }

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // The length is the whole body even when it is sent in pieces; an endless body sends more than
    // this length.
    if (response.sendContentLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";

    // An empty body goes out in the single write below even when chunkSize is set.
    if (response.chunkSize > 0 && !response.body.isEmpty()) {
        socket->write(out);
        sendInPieces(socket, response);
        return;
    }
    socket->write(out + response.body);
    socket->disconnectFromHost();
}

} // namespace brindle::test
