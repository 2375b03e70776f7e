/*
 * Serves scripted HTTP/1.1 replies from a Qt server on its own thread, so a test can block while a
 * client talks to it. handleRequest turns a request into an HttpRequest, replyFor records it and
 * picks a queued reply, the handler's reply or a 404, and respond writes the answer to the socket
 * as raw bytes. Writing raw bytes is what lets a reply be late, cut short or mislabelled. The
 * requests, queues and handler are shared with the test thread under one mutex, and the server
 * object is created and deleted on its own thread through blocking calls.
 */
#include "testing/LoopbackHttpServer.h"
#include "testing/TestPaths.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHash>
#include <QHttpServerRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace orvelle::testing {

// handleRequest stores names in lower case, so lowering the argument makes the lookup ignore case.
// The first match wins, and a missing header reads as empty.
QByteArray HttpRequest::header(const QByteArray& name) const {
    const QByteArray lower = name.toLower();
    for (const auto& [k, v] : headers)
        if (k == lower) return v;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const {
    const QByteArray lower = name.toLower();
    for (const auto& h : headers)
        if (h.first == lower) return true;
    return false;
}

HttpReply HttpReply::json(int status, const QByteArray& body) {
    HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body;
    return r;
}

HttpReply HttpReply::text(int status, const QByteArray& body) {
    HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "text/plain"}};
    r.body = body;
    return r;
}

// respond returns at once for this reply, so the socket stays open and the client waits until its
// own timeout.
HttpReply HttpReply::never() {
    HttpReply r;
    r.neverAnswer = true;
    return r;
}

// The connection is aborted with no status line sent, so the other fields don't matter, except
// that a delay still applies.
HttpReply HttpReply::drop() {
    HttpReply r;
    r.dropConnection = true;
    return r;
}

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Keeps the status line well formed for any other code: 418 goes out as "418 Status".
    default: return "Status";
    }
}

// The result is half of the key that replyFor looks up, so enqueue must be given the same
// upper-case spelling.
QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

}  // namespace

struct LoopbackHttpServer::Impl {
    class Server final : public QAbstractHttpServer {
    public:
        explicit Server(Impl* owner) : owner_(owner) {}

    protected:
        bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
            HttpRequest r;
            r.method = methodName(request.method());
            // Percent escapes are kept, so a reply for a path with a space must be queued under
            // "/a%20b".
            r.path = request.url().path(QUrl::FullyEncoded);
            r.query = request.url().query(QUrl::FullyEncoded);
            for (const auto& [k, v] : request.headers()) r.headers.append({k.toLower(), v});
            r.body = request.body();
            const HttpReply reply = owner_->replyFor(r);
            respond(reply, socket, r.method == "HEAD");
            // Tells Qt the request is dealt with, even when no reply was written, so that it
            // doesn't go on to missingHandler.
            return true;
        }
        void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

    private:
        void respond(const HttpReply& reply, QTcpSocket* socket, bool head) {
            if (reply.neverAnswer) return;
            // Becomes null if the socket is destroyed before a delayed reply is due, and send then
            // does nothing. The reply is captured by value because the caller's copy is gone by
            // that time.
            QPointer<QTcpSocket> target(socket);
            auto send = [target, reply, head] {
                if (!target) return;
                if (reply.dropConnection) {
                    target->abort();
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
                bool hasLength = false;
                for (const auto& [k, v] : reply.headers) {
                    out += k + ": " + v + "\r\n";
                    if (k.toLower() == "content-length") hasLength = true;
                }
                // A Content-Length given in the reply is kept as it is, so a test can announce a
                // wrong one. Otherwise it is the body's size, also for HEAD, which gets the length
                // but no body.
                if (!hasLength) out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
                out += "\r\n";
                if (reply.cutOff) {
                    // The headers announce the whole body but only half follows: of 10 bytes the
                    // client gets 5, of 5 it gets 2. disconnectFromHost lets these bytes go out
                    // before it closes.
                    target->write(out + reply.body.left(reply.body.size() / 2));
                    target->disconnectFromHost();
                    return;
                }
                if (!head) out += reply.body;
                target->write(out);
            };
            // The socket is the timer's context object, so a reply still waiting is cancelled when
            // the socket is destroyed.
            if (reply.delay.count() > 0)
                QTimer::singleShot(reply.delay, socket, send);
            else
                send();
        }
        Impl* owner_;
    };

    QThread thread;
    QObject* context = nullptr;  // lives on the server's thread
    Server* server = nullptr;
    // Written during the constructor's blocking call and only read afterwards, so it needs no
    // lock.
    quint16 port = 0;
    bool tls = false;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    QList<HttpRequest> requests;
    // Keyed by method and encoded path. The query is not part of the key, so "/a?x=1" and "/a?x=2"
    // draw on the same queue.
    std::map<QPair<QByteArray, QString>, std::deque<HttpReply>> queues;
    std::function<HttpReply(const HttpRequest&)> handler;

    HttpReply replyFor(const HttpRequest& r) {
        std::function<HttpReply(const HttpRequest&)> h;
        {
            std::lock_guard lock(mutex);
            // Recorded before a reply is chosen, so once a client has its answer the request is
            // already in requests().
            requests.append(r);
            arrived.notify_all();
            auto it = queues.find({r.method, r.path});
            // A used-up queue stays in the map, hence the check for empty. Later requests to that
            // path then fall through to the handler.
            if (it != queues.end() && !it->second.empty()) {
                HttpReply reply = it->second.front();
                it->second.pop_front();
                return reply;
            }
            // Copied so that it can run without the lock: a handler may then call requests() or
            // enqueue(), and a slow one doesn't block the test thread's calls.
            h = handler;
        }
        if (h) return h(r);
        return HttpReply::json(404, R"({"detail":"not found"})");
    }
};

LoopbackHttpServer::LoopbackHttpServer(Tls tls) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls == Tls::SelfSigned;
    impl_->thread.setObjectName(QStringLiteral("loopback-http"));
    // The TLS library keeps state per thread and frees what is left at exit. QThread::wait() returns before
    // the thread's own clean-up has run, so a test process that ends right after a server could see both
    // free it: the server's thread hands its state back itself, before it finishes.
    QObject::connect(&impl_->thread, &QThread::finished, [] { OPENSSL_thread_stop(); });
    impl_->thread.start();
    impl_->context = new QObject;
    impl_->context->moveToThread(&impl_->thread);
    // Blocks until the server listens, so port() and baseUrl() are right as soon as the
    // constructor returns. The server is created inside the call so that it belongs to the thread
    // that will run it.
    QMetaObject::invokeMethod(impl_->context, [this] {
        impl_->server = new Impl::Server(impl_.get());
        if (impl_->tls) {
            QFile certFile(certificatePath());
            QFile keyFile(QString::fromStdString(certificateFile("loopback.key")));
            certFile.open(QIODevice::ReadOnly);
            keyFile.open(QIODevice::ReadOnly);
            // Has to come before listen, so that connections are taken as TLS from the first one
            // on.
            impl_->server->sslSetup(QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa));
        }
        // Port 0 asks the system for a free port, and listen returns the one it got, or 0 if it
        // failed.
        impl_->port = impl_->server->listen(QHostAddress::LocalHost, 0);
    }, Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The server must be deleted on its own thread while the event loop still runs; after quit()
    // this blocking call would never return. context goes last, once its thread has finished and
    // it can be deleted from here.
    QMetaObject::invokeMethod(impl_->context, [this] { delete impl_->server; impl_->server = nullptr; },
                              Qt::BlockingQueuedConnection);
    impl_->thread.quit();
    impl_->thread.wait();
    delete impl_->context;
}

quint16 LoopbackHttpServer::port() const { return impl_->port; }

QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(impl_->tls ? "https" : "http").arg(impl_->port);
}

// Replies for one method and path are used in the order they were added, once each, and ahead of
// the handler.
void LoopbackHttpServer::enqueue(const QByteArray& method, const QString& path, HttpReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->queues[{method, path}].push_back(std::move(reply));
}

void LoopbackHttpServer::setHandler(std::function<HttpReply(const HttpRequest&)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

QList<HttpRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

int LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

// Also restarts the count waitForRequests goes by. Queued replies and the handler stay.
void LoopbackHttpServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// n is the total recorded since the last clear, not the number still to come: with 2 recorded,
// passing 3 waits for one more. The wait releases the mutex so that replyFor can add to the list.
// False means the time ran out.
bool LoopbackHttpServer::waitForRequests(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

QString LoopbackHttpServer::certificatePath() { return QString::fromStdString(certificateFile("loopback.crt")); }

QByteArray LoopbackHttpServer::certificatePem() {
    QFile f(certificatePath());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Binds a port the system picks and releases it again, so a connection to it is refused as long as
// nothing else takes it in the meantime.
quint16 LoopbackHttpServer::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 p = probe.serverPort();
    probe.close();
    return p;
}

}  // namespace orvelle::testing
