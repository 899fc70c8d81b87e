#include "platform/instance_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace brindle::platform {
using namespace Qt::StringLiterals;

namespace {

const QByteArray kSubscribe = "SUBSCRIBE ";
const QByteArray kShow = "SHOW";
const QByteArray kTaken = "OK";
const QByteArray kRefused = "REFUSED ";

// The user id of the process at the other end of a local socket, or -1 when unknown.
qint64 peerUserId(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
            0 ||
        size != sizeof credentials)
        return -1;
    return credentials.uid;
}

// The answer goes out and the socket is let go; nothing touches it afterwards, since whoever
// acts on the request may run an event loop in which the socket is deleted.
void answer(QLocalSocket &socket, const QByteArray &line)
{
    socket.write(line + '\n');
    socket.disconnectFromServer();
}

QByteArray refusal(const QString &reason)
{
    QString text = reason;
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return kRefused + text.toUtf8();
}

QByteArray tooLong()
{
    return refusal(u"The address is too long: Brindle takes requests of at most %1 bytes."_s.arg(
        InstanceChannel::kMaxRequest));
}

InstanceChannel::Answer request(const QString &dataHome, const QByteArray &line, int timeoutMs)
{
    using Answer = InstanceChannel::Answer;
    QLocalSocket socket;
    socket.connectToServer(InstanceChannel::socketPath(dataHome));
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(line + '\n');
    // A refusal may come before the whole line was taken: the answer is read whatever the
    // writing did.
    socket.waitForBytesWritten(timeoutMs);
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
    }
    if (!socket.canReadLine())
        return {};
    const QByteArray reply = socket.readLine().trimmed();
    if (reply == kTaken)
        return {Answer::Kind::Taken, {}};
    if (reply.startsWith(kRefused))
        return {Answer::Kind::Refused, QString::fromUtf8(reply.mid(kRefused.size()))};
    return {};
}

} // namespace

InstanceChannel::InstanceChannel(const QString &dataHome, QObject *parent)
    : QObject(parent), m_path(socketPath(dataHome))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::takeConnection);
}

QString InstanceChannel::socketPath(const QString &dataHome)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QString home = QFileInfo(dataHome).canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash((home.isEmpty() ? dataHome : home).toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16);
    return runtime + u"/brindle-"_s + QString::fromLatin1(digest) + u".socket"_s;
}

bool InstanceChannel::listen()
{
    // Only the program holding the data home's lock listens, so a socket left here belongs to a
    // program that is gone.
    QLocalServer::removeServer(m_path);
    return m_server.listen(m_path);
}

void InstanceChannel::takeConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        if (peerUserId(*socket) != qint64(getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A full buffer without an end of line is a request over the limit.
        socket->setReadBufferSize(kMaxRequest + 1);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void InstanceChannel::readRequest(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return; // answered already
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            answer(*socket, tooLong());
        return;
    }
    const QByteArray line = socket->readLine();
    if (line.size() > kMaxRequest) {
        answer(*socket, tooLong());
        return;
    }
    const QByteArray request = line.trimmed();
    if (request == kShow) {
        answer(*socket, kTaken);
        QMetaObject::invokeMethod(
            this, [this] { emit showRequested(); }, Qt::QueuedConnection);
        return;
    }
    if (!request.startsWith(kSubscribe)) {
        answer(*socket, refusal(u"Brindle did not understand the request."_s));
        return;
    }
    QString error;
    const QString link = QString::fromUtf8(request.mid(kSubscribe.size()));
    const QString address = m_check ? m_check(link, &error) : QString();
    if (address.isEmpty()) {
        answer(*socket, refusal(error.isEmpty() ? u"Brindle refused the address."_s : error));
        return;
    }
    answer(*socket, kTaken);
    QMetaObject::invokeMethod(
        this, [this, address] { emit subscribeRequested(address); }, Qt::QueuedConnection);
}

InstanceChannel::Answer InstanceChannel::sendSubscribe(const QString &dataHome,
                                                       const QString &address, int timeoutMs)
{
    return request(dataHome, kSubscribe + address.toUtf8(), timeoutMs);
}

InstanceChannel::Answer InstanceChannel::sendShow(const QString &dataHome, int timeoutMs)
{
    return request(dataHome, kShow, timeoutMs);
}

} // namespace brindle::platform
