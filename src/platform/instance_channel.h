#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

class QLocalSocket;

namespace brindle::platform {

// How a second start of the program reaches the program that already runs on the same data
// home: it hands over a feed address, or asks the window to come to the front. The socket lives
// in the user's runtime folder and only its owner may connect; a connection from another user
// is dropped unread. Every request is answered: "OK" once it is taken, or the reason it is not.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    // A request line, "SUBSCRIBE <address>" or "SHOW", is at most this long, its end of line
    // included; a longer one is refused whole.
    static constexpr qint64 kMaxRequest = 8192;

    // The address to subscribe to as the program takes it, or "" and the reason in error.
    using AddressCheck = std::function<QString(const QString &link, QString *error)>;

    explicit InstanceChannel(const QString &dataHome, QObject *parent = nullptr);

    // The socket's path for a data home: one per data home and user.
    static QString socketPath(const QString &dataHome);

    // Without a check every address is refused.
    void setAddressCheck(AddressCheck check) { m_check = std::move(check); }

    // Starts answering; false when the socket cannot be made. A socket left behind by a program
    // that was killed is replaced.
    bool listen();

    // What became of a request handed to the running program.
    struct Answer
    {
        enum class Kind
        {
            Taken,
            Refused,
            NoAnswer // nobody listens, or nobody answered in time
        };
        Kind kind = Kind::NoAnswer;
        QString reason; // for a refusal
    };

    // Hands the address over to the program running on the data home and waits for its answer.
    static Answer sendSubscribe(const QString &dataHome, const QString &address,
                                int timeoutMs = 3000);
    // Asks the program running on the data home to bring its window to the front.
    static Answer sendShow(const QString &dataHome, int timeoutMs = 3000);

signals:
    // Both arrive after the request's socket was answered and let go, from the event loop.
    void subscribeRequested(const QString &address);
    void showRequested();

private:
    void takeConnection();
    void readRequest(QLocalSocket *socket);

    QString m_path;
    QLocalServer m_server;
    AddressCheck m_check;
};

} // namespace brindle::platform
