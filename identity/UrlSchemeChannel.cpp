#include "identity/UrlSchemeChannel.h"

#include "identity/IdentityLog.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvelle::identity {

namespace {

// The peer of a local connection runs as this user.
bool peerIsThisUser(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
}

// A folder (not a link to one) that this user owns and nobody else may enter.
bool isPrivateFolder(const QString& path) {
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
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

std::optional<QString> UrlSchemeChannel::privateFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) return QDir::cleanPath(runtime);
    // No runtime folder of the user's own: one in the temporary folder, named by the user id. Another
    // user may have made it first, or widened it: then there is no folder, never a shared one.
    QString temporary = QDir::tempPath();
    if (!QDir::isAbsolutePath(temporary)) temporary = QStringLiteral("/tmp");
    const QString folder = QDir(temporary).filePath(QStringLiteral("orvelle-%1").arg(getuid()));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        ORV_LOG_ERROR(auth) << "cannot make the private folder " << folder << " for links: " << qt_error_string(errno);
        return std::nullopt;
    }
    if (!isPrivateFolder(folder)) {
        ORV_LOG_ERROR(auth) << "refused " << folder << " for links: it is not a folder of this user's alone";
        return std::nullopt;
    }
    return folder;
}

QString UrlSchemeChannel::defaultSocketPath() {
    const auto folder = privateFolder();
    if (!folder) return {};
    return QDir(*folder).filePath(QStringLiteral("orvelle-url.socket"));
}

UrlSchemeChannel::UrlSchemeChannel(QString scheme, Clock& clock, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), clock_(clock), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &UrlSchemeChannel::accept);
}

UrlSchemeChannel::~UrlSchemeChannel() = default;

bool UrlSchemeChannel::listen(const QString& socketPath) {
    if (socketPath.isEmpty()) return false;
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
    if (socketPath.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(timeout.count()))) return false;
    // The link may carry a sign-in code: it goes to a listener of this user only.
    if (!peerIsThisUser(&socket)) {
        ORV_LOG_ERROR(auth) << "the listener on " << socketPath << " runs as another user — the link was not sent";
        socket.abort();
        return false;
    }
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
