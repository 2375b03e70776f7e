#include "identity/UrlSchemeChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

namespace orvelle::identity {

namespace {

// The peer of a local connection runs as this user.
bool peerIsThisUser(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
}

// Ends a connection that stays silent for the idle limit; lives and dies with its socket.
class IdleWatch : public QObject {
public:
    IdleWatch(QLocalSocket* socket, Clock& clock, Duration limit) : QObject(socket), socket_(socket), clock_(clock), limit_(limit) {
        restart();
    }
    void restart() {
        timer_ = clock_.after(limit_, this, [socket = socket_] { socket->abort(); });
    }

private:
    QLocalSocket* socket_;
    Clock& clock_;
    Duration limit_;
    TimerHandle timer_;
};

}  // namespace

QString UrlSchemeChannel::defaultSocketPath() {
    // $XDG_RUNTIME_DIR belongs to the user alone; Qt makes a private fallback when it is unset.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(dir).filePath(QStringLiteral("orvelle-url.socket"));
}

UrlSchemeChannel::UrlSchemeChannel(QString scheme, Clock& clock, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), clock_(clock), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &UrlSchemeChannel::accept);
}

UrlSchemeChannel::~UrlSchemeChannel() = default;

bool UrlSchemeChannel::listen(const QString& socketPath) {
    // Listening with access options replaces an existing file, so ask first whether an instance answers
    // there; a file nobody answers on is left over from a process that ended.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(500)) return false;
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

QString UrlSchemeChannel::socketPath() const { return server_->fullServerName(); }

bool UrlSchemeChannel::forward(const QString& urlText, const QString& socketPath, std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(timeout.count()))) return false;
    socket.write(urlText.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(int(timeout.count()))) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(int(timeout.count()));
    return true;
}

void UrlSchemeChannel::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* idle = new IdleWatch(socket, clock_, idleLimit);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            idle->restart();
            while (socket->canReadLine()) {
                // At most the bound and its newline: a longer line ends the connection. (Qt reads one
                // byte less than asked; the size is checked here whatever it reads.)
                const QByteArray line = socket->readLine(maxUrlLength + 2);
                if (line.size() > maxUrlLength + 1 || !line.endsWith('\n')) {
                    socket->abort();
                    return;
                }
                const QString text = QString::fromUtf8(line).chopped(1);
                // The scheme is compared as written: the URL parser would lower-case it.
                if (!text.startsWith(scheme_ + u':', Qt::CaseSensitive)) continue;
                if (QUrl(text, QUrl::StrictMode).isValid()) emit urlArrived(text);
            }
            if (socket->bytesAvailable() > maxUrlLength) socket->abort();
        });
    }
}

}  // namespace orvelle::identity
