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
const QByteArray kTaken = "OK\n";
constexpr qint64 kMaxMessage = 8192;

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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessage).trimmed();
            if (line.startsWith(kSubscribe)) {
                socket->write(kTaken);
                socket->flush();
                emit subscribeRequested(QString::fromUtf8(line.mid(kSubscribe.size())));
            }
            socket->disconnectFromServer();
        });
    }
}

bool InstanceChannel::sendSubscribe(const QString &dataHome, const QString &address, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(dataHome));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kSubscribe + address.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < kTaken.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(kTaken.size()) == kTaken;
}

} // namespace brindle::platform
