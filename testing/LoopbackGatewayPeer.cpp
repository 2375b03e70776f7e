/*
 * Runs a WebSocket server on a background thread for a test to script and inspect. A socket passes
 * from acceptLoop through an optional TLS handshake to serve, which reads the HTTP upgrade, takes
 * a scripted answer and then refuses, stays silent or builds a Connection. On a Connection,
 * readLoop records what the client sends while writer works through a queue of outgoing items in
 * order. Calls that act on connections are posted to the io_context and so run on its thread. The
 * script, counters and recordings are shared between the two threads under Impl::mutex.
 */
#include "testing/LoopbackGatewayPeer.h"
#include "testing/EventLoop.h"
#include "testing/TestPaths.h"

#include <QJsonDocument>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace orvelle::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::awaitable;
using tcp = asio::ip::tcp;

namespace {
// Errors come back as codes (redirect_error), each in its own named variable: GCC 12 mishandles
// structured bindings and reused names across suspension points in coroutines.

struct Text { QByteArray bytes; };
struct Binary { QByteArray bytes; };
// The code goes to Beast unchecked, and the writer drops TCP once the closing handshake has
// finished or failed.
struct Close { int code; };
// Ends the TCP connection with no WebSocket close frame. It is queued like a frame, so whatever
// was queued ahead of it is written first.
struct Drop {};
using Outgoing = std::variant<Text, Binary, Close, Drop>;
}  // namespace

// Both values are spliced into the JSON unescaped, so they must hold no quotes, backslashes or
// control characters.
QByteArray LoopbackGatewayPeer::connectedFrame(const QByteArray& sessionID, const QByteArray& encoding) {
    return R"({"type":"connected","session_id":")" + sessionID + R"(","encoding":")" + encoding + R"("})";
}

// Stored names are lower case already, so lowering the argument makes the lookup ignore case. The
// first match wins. A missing header and an empty one both read as empty; hasHeader tells them
// apart.
QByteArray LoopbackGatewayPeer::Handshake::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n == name.toLower()) return v;
    return {};
}

bool LoopbackGatewayPeer::Handshake::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first == name.toLower()) return true;
    return false;
}

// Bytes that aren't a JSON object, such as broken JSON or an array, give an empty object instead
// of an error.
QJsonObject LoopbackGatewayPeer::Message::json() const { return QJsonDocument::fromJson(bytes).object(); }

// One accepted WebSocket connection; its operations run on the peer's thread.
struct PeerConnection {
    virtual ~PeerConnection() = default;
    // Virtual so that plain and TLS connections, which are different template instances, can be
    // reached through one pointer type.
    virtual void enqueue(Outgoing item) = 0;
    virtual void resumeReading() = 0;
};

struct LoopbackGatewayPeer::Impl {
    // Declared first so that it is destroyed last: the work guard and the acceptor below refer to
    // it.
    asio::io_context io{1};
    // Keeps run() from returning when nothing is pending, so work posted later by a test still
    // finds a running loop.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::acceptor acceptor{io};
    // Null means plain TCP. It is set before the thread starts and not changed afterwards, so it
    // is read without the mutex.
    std::unique_ptr<asio::ssl::context> tls;
    std::thread thread;

    // No coroutine holds it across a co_await: the loop has one thread, and another coroutine
    // wanting the lock would block it for good.
    mutable std::mutex mutex;  // guards what the test thread reads and scripts
    std::deque<Upgrade> upgrades;
    Upgrade defaultUpgrade;
    std::function<QList<QByteArray>(const Message&)> responder;
    bool reading = true;
    int readsUnderWay = 0;  // connections whose read of the next client message has begun
    int upgradeRequests = 0;
    // Doubles as the connection number, so the first one is 1. A connection whose WebSocket
    // handshake then fails has still used up its number.
    int accepted = 0;
    int open = 0;
    QList<Handshake> handshakes;
    QList<Message> messages;
    int pings = 0;
    std::optional<int> clientClose;
    std::map<int, Ending> endings;
    // Weak, so that being listed here doesn't keep a connection alive; serve and a running writer
    // hold the owning pointers.
    std::weak_ptr<PeerConnection> latest;  // peer thread only
    std::vector<std::weak_ptr<PeerConnection>> connections;  // peer thread only

    // Counts the request and uses up the oldest queued answer, or copies the default, which stays.
    // With two answers queued, requests 1 and 2 take them and request 3 gets the default.
    Upgrade nextUpgrade() {
        std::lock_guard lock(mutex);
        ++upgradeRequests;
        if (upgrades.empty()) return defaultUpgrade;
        Upgrade u = upgrades.front();
        upgrades.pop_front();
        return u;
    }

    // Each socket gets its own detached coroutine, so a client left without an answer doesn't hold
    // up the next one. An accept error ends the loop for good.
    awaitable<void> acceptLoop() {
        for (;;) {
            boost::system::error_code acceptFailure;
            tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, acceptFailure));
            if (acceptFailure) co_return;
            boost::system::error_code ignored;
            // Sends small frames at once instead of letting Nagle's algorithm hold them back. If
            // the option can't be set, the connection is used anyway.
            socket.set_option(tcp::no_delay(true), ignored);
            // Named, not temporaries: GCC 12 mishandles temporaries passed to coroutines inside one.
            if (tls) {
                asio::co_spawn(io, serveTls(std::move(socket)), asio::detached);
            } else {
                beast::tcp_stream stream(std::move(socket));
                asio::co_spawn(io, serve(std::move(stream)), asio::detached);
            }
        }
    }

    awaitable<void> serveTls(tcp::socket socket) {
        beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
        boost::system::error_code tlsError;
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, tlsError));
        // A failed TLS handshake stops before nextUpgrade, so it shows up in no counter and in no
        // Handshake.
        if (tlsError) co_return;
        co_await serve(std::move(stream));
    }

    template <typename Stream>
    awaitable<void> serve(Stream stream);
};

namespace {

// Owned through shared_ptr because two coroutines, readLoop and writer, use it and either may
// finish first. Apart from what it reaches through peer->mutex, its state belongs to the peer's
// thread and has no lock.
template <typename Stream>
struct Connection final : PeerConnection, std::enable_shared_from_this<Connection<Stream>> {
    // The peer outlives its connections: they live on its loop, which it ends before it goes.
    Connection(LoopbackGatewayPeer::Impl* peer, Stream stream, int index)
        : peer(peer), ws(std::move(stream)), index(index), readGate(ws.get_executor()) {
        // A timer that never expires serves as a wake-up signal: a wait on it ends when
        // resumeReading cancels it.
        readGate.expires_at(asio::steady_timer::time_point::max());
    }

    LoopbackGatewayPeer::Impl* peer;
    websocket::stream<Stream> ws;
    int index;
    std::deque<Outgoing> outgoing;
    // Beast allows one async_write at a time on a stream, so while this is true enqueue just
    // appends and leaves the item to the running writer.
    bool writing = false;
    bool dead = false;
    asio::steady_timer readGate;  // wakes a paused reader

    // Call it on the peer's thread only, since outgoing has no lock.
    void enqueue(Outgoing item) override {
        outgoing.push_back(std::move(item));
        if (!writing) asio::co_spawn(ws.get_executor(), writer(this->shared_from_this()), asio::detached);
    }

    // The cancelled wait returns with an error code that readLoop doesn't look at; it checks
    // peer->reading again instead. With no reader waiting, this does nothing.
    void resumeReading() override { readGate.cancel(); }

    // Closing the socket also makes a pending async_read fail, which is how readLoop learns of the
    // drop. Errors are ignored because the client may have gone first.
    void dropTcp() {
        dead = true;
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    // Static, with the pointer passed by value, so that the coroutine's own frame keeps the
    // connection alive until the last write is done, even if serve has returned.
    static awaitable<void> writer(std::shared_ptr<Connection> self) {
        self->writing = true;
        boost::system::error_code textError, binaryError, closeError;
        while (!self->outgoing.empty() && !self->dead) {
            Outgoing item = std::move(self->outgoing.front());
            self->outgoing.pop_front();
            if (auto* t = std::get_if<Text>(&item)) {
                self->ws.text(true);
                // The buffer only points at the bytes. They stay valid through the write because
                // item was moved out of the queue into this coroutine's frame.
                const auto buffer = asio::buffer(t->bytes.constData(), t->bytes.size());
                co_await self->ws.async_write(buffer, asio::redirect_error(asio::use_awaitable, textError));
                if (textError) break;
            } else if (auto* b = std::get_if<Binary>(&item)) {
                self->ws.binary(true);
                const auto buffer = asio::buffer(b->bytes.constData(), b->bytes.size());
                co_await self->ws.async_write(buffer, asio::redirect_error(asio::use_awaitable, binaryError));
                if (binaryError) break;
            } else if (auto* c = std::get_if<Close>(&item)) {
                const websocket::close_reason reason(static_cast<websocket::close_code>(c->code));
                co_await self->ws.async_close(reason, asio::redirect_error(asio::use_awaitable, closeError));
                // Done whether or not the close succeeded. It sets dead, which ends the loop, so
                // of sendText, close, sendText only the first text goes out.
                self->dropTcp();
            } else {
                self->dropTcp();
            }
        }
        self->writing = false;
    }

    // Each round waits while reading is paused, reads one message, records it and queues the
    // responder's replies. The pause is checked only between reads, so a read already begun still
    // takes one more message.
    awaitable<void> readLoop() {
        auto self = this->shared_from_this();
        beast::flat_buffer buffer;
        for (;;) {
            for (;;) {
                {
                    std::lock_guard lock(peer->mutex);
                    if (peer->reading) break;
                }
                readGate.expires_at(asio::steady_timer::time_point::max());
                boost::system::error_code gateError;
                // The wake-up can't be lost: setReading sets the flag before it posts the cancel,
                // and that runs on this same thread, so it can't slip in between the check above
                // and this wait.
                co_await readGate.async_wait(asio::redirect_error(asio::use_awaitable, gateError));
                // A connection dropped while paused leaves here, once woken, without recording an
                // Ending.
                if (dead) co_return;
            }
            boost::system::error_code readError;
            {
                std::lock_guard lock(peer->mutex);
                // Counted just before the read starts, so that setReading(false) can tell when
                // every open connection is past the pause check.
                ++peer->readsUnderWay;
            }
            co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, readError));
            {
                // Taken back before the error is looked at, so a connection that ends no longer
                // counts as reading.
                std::lock_guard lock(peer->mutex);
                --peer->readsUnderWay;
            }
            if (readError) {
                LoopbackGatewayPeer::Ending end;
                // Beast reports a received close frame as error::closed; any other error means the
                // stream ended without one. A client closing with 1000 gives closeFrame true and
                // code 1000, a cut TCP connection gives false and 0.
                end.closeFrame = readError == websocket::error::closed;
                if (end.closeFrame) {
                    end.code = int(ws.reason().code);
                    end.reason = QByteArray(ws.reason().reason.data(), qsizetype(ws.reason().reason.size()));
                }
                std::lock_guard lock(peer->mutex);
                if (end.closeFrame) peer->clientClose = end.code;
                peer->endings.emplace(index, end);
                co_return;
            }
            LoopbackGatewayPeer::Message m;
            m.connection = index;
            m.binary = !ws.got_text();
            const auto data = buffer.cdata();
            m.bytes = QByteArray(static_cast<const char*>(data.data()), qsizetype(data.size()));
            // async_read appends to the buffer, so without this the next message would begin with
            // the bytes of this one.
            buffer.clear();
            std::function<QList<QByteArray>(const LoopbackGatewayPeer::Message&)> responder;
            {
                std::lock_guard lock(peer->mutex);
                peer->messages.append(m);
                // Copied under the lock but called outside it: a responder may call messages() or
                // another locking method, and the mutex isn't recursive. The message is already
                // recorded by then.
                responder = peer->responder;
            }
            if (responder)
                for (const auto& frame : responder(m)) enqueue(Text{frame});
        }
    }
};

}  // namespace

namespace {
// Built outside the coroutine: GCC 12 mishandles temporaries inside one.
http::response<http::string_body> refusal(int status, unsigned version, const LoopbackGatewayPeer::Upgrade& u) {
    http::response<http::string_body> response{static_cast<http::status>(status), version};
    for (const auto& [name, value] : u.headers) response.set(name.toStdString(), value.toStdString());
    response.body() = u.body.toStdString();
    // Marks the response as the last one on this connection, in line with refuse, which shuts the
    // socket down after writing it.
    response.keep_alive(false);
    // Must come after the body is set, since it works out Content-Length from it: a 5-byte body
    // gives 5.
    response.prepare_payload();
    return response;
}
}  // namespace

// Keeps the connection open and unanswered until the peer goes.
template <typename Stream>
awaitable<void> staySilent(Stream stream) {
    // The stream lives in this coroutine's frame, and returning would destroy it and close the
    // socket. Nothing reads meanwhile, so a client that hangs up goes unnoticed.
    asio::steady_timer silence(stream.get_executor(), asio::steady_timer::time_point::max());
    boost::system::error_code silenceEnded;
    co_await silence.async_wait(asio::redirect_error(asio::use_awaitable, silenceEnded));
}

// Takes the response by value because async_write uses it until the last byte is out. The shutdown
// acts on the TCP layer directly, so a TLS client gets no TLS closing message.
template <typename Stream>
awaitable<void> refuse(Stream stream, http::response<http::string_body> response) {
    boost::system::error_code refusalError, ignored;
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, refusalError));
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
}

template <typename Stream>
awaitable<void> LoopbackGatewayPeer::Impl::serve(Stream stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code requestError;
    co_await http::async_read(stream, buffer, request, asio::redirect_error(asio::use_awaitable, requestError));
    if (requestError) co_return;

    Handshake h;
    h.target = QByteArray(request.target().data(), qsizetype(request.target().size()));
    for (const auto& field : request)
        h.headers.append({QByteArray(field.name_string().data(), qsizetype(field.name_string().size())).toLower(),
                          QByteArray(field.value().data(), qsizetype(field.value().size()))});
    Upgrade u = nextUpgrade();
    {
        std::lock_guard lock(mutex);
        // Recorded before any answer goes out, so a client that has its answer can count on its
        // request being in handshakes().
        handshakes.append(h);
    }
    int status = u.status;
    // A wrong or missing token overrides the scripted status, even a 503. With requiredBearer
    // "abc" the header must be exactly "Bearer abc", capital B and single space included.
    if (u.requiredBearer && h.header("authorization") != "Bearer " + *u.requiredBearer) status = 401;

    // Checked before the status, so a silent upgrade stays silent even when the token is wrong.
    if (u.neverAnswer) {
        co_await staySilent(std::move(stream));
        co_return;
    }
    if (status != 101) {
        co_await refuse(std::move(stream), refusal(status, request.version(), u));
        co_return;
    }

    int index = 0;
    {
        std::lock_guard lock(mutex);
        // Counted before the 101 is sent, so a client that sees its connection open is already
        // included in both counts.
        index = ++accepted;
        ++open;
    }
    auto c = std::make_shared<Connection<Stream>>(this, std::move(stream), index);
    Connection<Stream>* conn = c.get();
    // Adds the scripted headers to the 101 response, so it has to be set before async_accept
    // builds that response.
    c->ws.set_option(websocket::stream_base::decorator([u](websocket::response_type& response) {
        for (const auto& [name, value] : u.headers) response.set(name.toStdString(), value.toStdString());
    }));
    // Beast calls this from within a read, so pings are counted, and answered, only while a read
    // is under way. Pongs and close frames are passed over here.
    c->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind != websocket::frame_type::ping) return;
        std::lock_guard lock(mutex);
        ++pings;
    });
    boost::system::error_code acceptError;
    co_await c->ws.async_accept(request, asio::redirect_error(asio::use_awaitable, acceptError));
    if (acceptError) {
        std::lock_guard lock(mutex);
        --open;
        co_return;
    }
    latest = c;
    // Entries are not removed when a connection ends; setReading skips those whose lock() comes
    // back null.
    connections.push_back(c);
    if (u.dropAfterAccept) {
        // readLoop never starts here, so ending() stays empty for this connection.
        conn->dropTcp();
    } else {
        // Nothing suspends between setting latest and this line, so the greeting is queued ahead
        // of anything a test sends.
        if (u.greeting) c->enqueue(Text{*u.greeting});
        co_await c->readLoop();
    }
    // readLoop stores the Ending before it returns, so a test that sees the open count fall can
    // then look up how the client ended.
    std::lock_guard lock(mutex);
    --open;
}

// The socket is bound and listening before the constructor returns, so port() is valid and clients
// can connect at once. Port 0 lets the system choose a free one. A certificate that can't be
// loaded or a failed bind throws.
LoopbackGatewayPeer::LoopbackGatewayPeer(Tls tls) : impl_(std::make_shared<Impl>()) {
    if (tls == Tls::SelfSigned) {
        impl_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        impl_->tls->use_certificate_chain_file(certificateFile("loopback.crt"));
        impl_->tls->use_private_key_file(certificateFile("loopback.key"), asio::ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    asio::co_spawn(impl_->io, impl_->acceptLoop(), asio::detached);
    // The thread borrows a raw pointer to Impl; the destructor joins it before impl_ is released.
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

LoopbackGatewayPeer::~LoopbackGatewayPeer() {
    impl_->work.reset();
    // run() returns without finishing what is pending: queued frames are not sent and clients get
    // no close frame.
    impl_->io.stop();
    impl_->thread.join();
}

quint16 LoopbackGatewayPeer::port() const { return impl_->acceptor.local_endpoint().port(); }

QUrl LoopbackGatewayPeer::url(const QString& path) const {
    // path is filled in last, so a percent escape in it, such as %20, isn't taken for a
    // placeholder. It follows the port directly and so must begin with a slash.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(impl_->tls ? "wss" : "ws").arg(port()).arg(path));
}

void LoopbackGatewayPeer::setDefaultUpgrade(Upgrade upgrade) {
    std::lock_guard lock(impl_->mutex);
    impl_->defaultUpgrade = std::move(upgrade);
}

void LoopbackGatewayPeer::enqueueUpgrade(Upgrade upgrade) {
    std::lock_guard lock(impl_->mutex);
    impl_->upgrades.push_back(std::move(upgrade));
}

void LoopbackGatewayPeer::setResponder(std::function<QList<QByteArray>(const Message&)> responder) {
    std::lock_guard lock(impl_->mutex);
    impl_->responder = std::move(responder);
}

// Replaces any responder set before. text and the client's utterance_id go into the JSON
// unescaped.
void LoopbackGatewayPeer::respondLikeAGateway(const QByteArray& text) {
    setResponder([text](const Message& m) -> QList<QByteArray> {
        if (m.binary) return {};
        const QJsonObject o = m.json();
        const QByteArray id = o.value("utterance_id").toString().toUtf8();
        const QString type = o.value("type").toString();
        // Tested before the plain start because it gets its result at once, with no "ready" first.
        // A translate start with a selection and translate_to "de" is answered by "cleaned" with
        // translated_to "de".
        if (type == "start" && o.value("mode").toString() == "translate" && o.contains("selection"))
            return {R"({"type":"cleaned","utterance_id":")" + id + R"(","text":")" + text +
                    R"(","language":"en","translated_to":")" + o.value("translate_to").toString().toUtf8() + R"("})"};
        if (type == "start") return {R"({"type":"ready","utterance_id":")" + id + R"("})"};
        if (type == "stop")
            return {R"({"type":"cleaned","utterance_id":")" + id + R"(","text":")" + text + R"(","ms":12,"language":"en"})"};
        return {};
    });
}

void LoopbackGatewayPeer::setReading(bool reading) {
    // A connection just accepted may not have begun its read yet: stopped then, it would never take the
    // message a test sends next.
    if (!reading)
        waitOffTheLoopUntil([this] {
            std::lock_guard lock(impl_->mutex);
            // With two open connections and one not yet reading, 1 >= 2 keeps it waiting until the
            // second read begins. With none open, 0 >= 0 holds at once.
            return impl_->readsUnderWay >= impl_->open;
        }, std::chrono::seconds(5));
    {
        std::lock_guard lock(impl_->mutex);
        impl_->reading = reading;
    }
    // Posted because the timers belong to the peer's thread, and only after the flag is set: a
    // reader woken earlier would see false and wait again.
    if (reading)
        asio::post(impl_->io, [impl = impl_.get()] {
            for (auto& weak : impl->connections)
                if (auto c = weak.lock()) c->resumeReading();
        });
}

namespace {
// The latest connection is looked up when the posted work runs, not when the test calls. With none
// alive the item is discarded without notice. Posts from one thread run in order, which keeps the
// test's sends in sequence.
void onLatest(const std::shared_ptr<LoopbackGatewayPeer::Impl>& impl, Outgoing item) {
    asio::post(impl->io, [impl = impl.get(), item = std::move(item)]() mutable {
        if (auto c = impl->latest.lock()) c->enqueue(std::move(item));
    });
}
}  // namespace

void LoopbackGatewayPeer::sendText(const QByteArray& text) { onLatest(impl_, Text{text}); }
void LoopbackGatewayPeer::sendBinary(const QByteArray& bytes) { onLatest(impl_, Binary{bytes}); }
void LoopbackGatewayPeer::close(int code) { onLatest(impl_, Close{code}); }
void LoopbackGatewayPeer::dropConnection() { onLatest(impl_, Drop{}); }

void LoopbackGatewayPeer::drain() {
    sendText(R"({"type":"error","code":"SERVER_DRAINING","message":"draining","fatal":true,"session_id":"S1"})");
    close(1001);
}

// Includes requests that were refused or left unanswered. After one 503 and one accepted upgrade
// this is 2 and acceptedCount is 1.
int LoopbackGatewayPeer::upgradeRequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->upgradeRequests;
}
int LoopbackGatewayPeer::acceptedCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}
QList<LoopbackGatewayPeer::Handshake> LoopbackGatewayPeer::handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->handshakes;
}
QList<LoopbackGatewayPeer::Message> LoopbackGatewayPeer::messages() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->messages;
}
QList<LoopbackGatewayPeer::Message> LoopbackGatewayPeer::messagesOn(int connection) const {
    QList<Message> on;
    // Works on the copy messages() returns. That call takes the mutex itself, so it must not be
    // held here.
    for (const auto& m : messages())
        if (m.connection == connection) on.append(m);
    return on;
}
QList<QJsonObject> LoopbackGatewayPeer::textFrames() const {
    QList<QJsonObject> frames;
    for (const auto& m : messages())
        if (!m.binary) frames.append(m.json());
    return frames;
}
int LoopbackGatewayPeer::binaryCount() const {
    int n = 0;
    for (const auto& m : messages()) n += m.binary ? 1 : 0;
    return n;
}
int LoopbackGatewayPeer::pingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pings;
}
std::optional<int> LoopbackGatewayPeer::clientCloseCode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->clientClose;
}
// Empty for an unknown number and for a connection still open, and also for one the peer dropped
// before it began reading.
std::optional<LoopbackGatewayPeer::Ending> LoopbackGatewayPeer::ending(int connection) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->endings.find(connection);
    if (it == impl_->endings.end()) return std::nullopt;
    return it->second;
}
int LoopbackGatewayPeer::openConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

}  // namespace orvelle::testing
