#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace brindle::platform {

// How a second start of the program hands a feed address to the program that already runs on
// the same data home. The socket lives in the user's runtime folder and only its owner may
// connect; a connection from another user is dropped unread.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    explicit InstanceChannel(const QString &dataHome, QObject *parent = nullptr);

    // The socket's path for a data home: one per data home and user.
    static QString socketPath(const QString &dataHome);

    // Starts answering; false when the socket cannot be made.
    bool listen();

    // Hands the address over to the program running on the data home and waits for it to take
    // it; false when nobody took it within timeoutMs.
    static bool sendSubscribe(const QString &dataHome, const QString &address,
                              int timeoutMs = 3000);

signals:
    void subscribeRequested(const QString &address);

private:
    void takeConnection();

    QString m_path;
    QLocalServer m_server;
};

} // namespace brindle::platform
