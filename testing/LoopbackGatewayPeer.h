#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::testing {

// A scripted transcription gateway on 127.0.0.1 (ephemeral port, plain or TLS with the loopback
// certificate), running on its own thread. Tests decide how each upgrade is answered, see every upgrade
// request and client message, and make the gateway send any frame, stall its pongs, close with any code,
// drop the TCP connection or drain.
class LoopbackGatewayPeer {
public:
    enum class Tls { None, SelfSigned };

    // How one upgrade request is answered.
    struct Upgrade {
        int status = 101;                                 // anything else refuses with that HTTP status
        QList<QPair<QByteArray, QByteArray>> headers;     // extra response headers
        QByteArray body;                                  // body of a refusal
        bool neverAnswer = false;                         // keep the request waiting, silent
        bool dropAfterAccept = false;                     // accept, then drop TCP before any message
        std::optional<QByteArray> greeting = connectedFrame();  // first frame; none sends nothing
        std::optional<QByteArray> requiredBearer;         // "Bearer <this>" or 401

        static Upgrade accept() { return {}; }
        static Upgrade refuse(int status) {
            Upgrade u;
            u.status = status;
            return u;
        }
    };
    static QByteArray connectedFrame(const QByteArray& sessionID = "S1", const QByteArray& encoding = "pcm16");

    struct Handshake {
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };
    struct Message {
        int connection = 0;  // 1 for the first accepted connection
        bool binary = false;
        QByteArray bytes;
        QJsonObject json() const;  // text messages
    };
    // How the client ended one connection, as the peer read it.
    struct Ending {
        bool closeFrame = false;  // false: the TCP connection ended without a WebSocket close
        int code = 0;             // the close code, when a close frame came
        QByteArray reason;
    };

    explicit LoopbackGatewayPeer(Tls tls = Tls::None);
    ~LoopbackGatewayPeer();
    LoopbackGatewayPeer(const LoopbackGatewayPeer&) = delete;
    LoopbackGatewayPeer& operator=(const LoopbackGatewayPeer&) = delete;

    quint16 port() const;
    QUrl url(const QString& path = QStringLiteral("/v1/stream")) const;  // ws:// or wss://127.0.0.1:<port>/...

    // The answer for upgrades with nothing queued (accept and greet, at first).
    void setDefaultUpgrade(Upgrade upgrade);
    void enqueueUpgrade(Upgrade upgrade);
    // Called on the peer's thread for each client message; the frames it returns go back at once.
    void setResponder(std::function<QList<QByteArray>(const Message&)> responder);
    // Replies to start ("ready") and stop ("cleaned" with `text`) like a gateway would.
    void respondLikeAGateway(const QByteArray& text = "Hello world.");

    // While not reading, client messages and pings wait in the socket: pongs stall. Stopping waits (a few
    // seconds at most) until every open connection has begun its read: that read still takes the next
    // client message, and what follows it waits.
    void setReading(bool reading);

    // On the latest connection, in order with each other.
    void sendText(const QByteArray& text);
    void sendBinary(const QByteArray& bytes);
    void close(int code);
    void dropConnection();
    void drain();  // a fatal SERVER_DRAINING error, then close 1001

    int upgradeRequestCount() const;
    int acceptedCount() const;
    QList<Handshake> handshakes() const;
    QList<Message> messages() const;
    QList<Message> messagesOn(int connection) const;  // one connection's, in the order they came
    QList<QJsonObject> textFrames() const;  // the client's JSON frames, in order
    int binaryCount() const;
    int pingCount() const;
    std::optional<int> clientCloseCode() const;  // the close code the client sent last
    std::optional<Ending> ending(int connection) const;  // none while the connection is open
    int openConnections() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace orvelle::testing
