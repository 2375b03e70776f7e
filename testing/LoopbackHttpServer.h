#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace orvelle::testing {

struct HttpRequest {
    QByteArray method;            // "GET", "POST", ...
    QString path;                 // as sent, percent-encoding kept
    QString query;                // raw query text without "?", empty when none
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased, in arrival order
    QByteArray body;

    QByteArray header(const QByteArray& name) const;  // empty when absent
    bool hasHeader(const QByteArray& name) const;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

struct HttpReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0};
    bool neverAnswer = false;       // keep the connection open and silent
    bool dropConnection = false;    // close the connection without answering
    bool cutOff = false;            // announce the whole body, send its first half, then close

    static HttpReply json(int status, const QByteArray& body);
    static HttpReply text(int status, const QByteArray& body);
    static HttpReply never();
    static HttpReply drop();
};

// A scripted HTTP(S) server on 127.0.0.1 with an ephemeral port, running on its own thread so that a
// test may block on a client while the server answers. It records every request. A reply comes from
// the queue of its method and path (first in, first out), else from the handler, else 404.
class LoopbackHttpServer {
public:
    enum class Tls { None, SelfSigned };
    explicit LoopbackHttpServer(Tls tls = Tls::None);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>" or "https://..."

    void enqueue(const QByteArray& method, const QString& path, HttpReply reply);
    // Called on the server's thread for requests with nothing queued.
    void setHandler(std::function<HttpReply(const HttpRequest&)> handler);

    QList<HttpRequest> requests() const;
    int requestCount() const;
    void clearRequests();
    // Blocks (without the caller's event loop) until at least n requests arrived.
    bool waitForRequests(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The self-signed certificate of the TLS server (PEM), for clients that must trust it.
    static QByteArray certificatePem();
    static QString certificatePath();

    // A port on 127.0.0.1 that refuses connections (nothing listens there).
    static quint16 closedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvelle::testing
