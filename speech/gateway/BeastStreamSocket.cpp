/*
 * Runs one WebSocket connection at a time as coroutines on a single executor. connect() races
 * open() against a time limit; open() resolves the host, connects, does TLS for wss and the
 * upgrade, then waits for a first message and parks it for the next receive(). The stream and its
 * flags sit in a shared Connection: an operation copies the pointer, so close() can detach it from
 * the socket while others are still under way. Writes and pings run shielded from cancellation,
 * and a ping needs a receive() in progress, since pongs surface through reads.
 */
#include "speech/gateway/BeastStreamSocket.h"

#include "core/Addresses.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace orvelle::speech {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using gateway::awaitable;
using tcp = asio::ip::tcp;
using namespace gateway;

namespace {
// Errors come back as codes (redirect_error), each in its own named variable: GCC 12 mishandles
// structured bindings and reused names across suspension points in coroutines.

ServiceError failure(const boost::system::error_code& ec) {
    // Asio ends a wait with operation_aborted when its task is cancelled or when the socket under
    // it is closed from this side. Any other code, such as a refused connect, becomes
    // connectionFailed() and its detail is dropped.
    if (ec == asio::error::operation_aborted) return TransportError::cancelled();
    return TransportError::connectionFailed();
}
}  // namespace

// One connection's stream and what its operations share. Operations hold it while they run, so a close
// never pulls the stream from under a pending read.
struct BeastStreamSocket::Connection {
    using Plain = websocket::stream<beast::tcp_stream>;
    using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    explicit Connection(asio::any_io_executor executor) : writeFree(executor), pongArrived(executor) {}

    // Index 0 means open() has not made a stream yet, 1 is ws and 2 is wss; the index() and
    // std::get calls below depend on this order. Operations use raw pointers to the stream, so it
    // must stay in place once made.
    std::variant<std::monostate, std::unique_ptr<Plain>, std::unique_ptr<Secure>> ws;
    // True from the moment send() claims the stream until the write itself has ended.
    bool writing = false;
    AsyncCondition writeFree;
    // Only counts up. ping() compares it with the value it saw before sending.
    std::uint64_t pongs = 0;
    AsyncCondition pongArrived;
    // Set by close() for operations that still hold this Connection after the socket has let go of
    // it.
    bool closed = false;
    // Shared by all reads on the connection, so only one receive() may be in progress at a time.
    beast::flat_buffer buffer;

    // Closes the TCP socket under the WebSocket and TLS layers with no closing handshake, which
    // makes pending steps end with an error. It does nothing before a stream exists, and as the
    // error is ignored it can be called again.
    void shutTcp() {
        std::visit(
            [](auto& s) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
                    boost::system::error_code ignored;
                    beast::get_lowest_layer(*s).socket().close(ignored);
                }
            },
            ws);
    }
};

BeastStreamSocket::BeastStreamSocket(asio::any_io_executor executor, StreamTimers timers, Options options)
    : executor_(std::move(executor)), timers_(timers), options_(std::move(options)) {}

// A destructor cannot await a closing handshake, so the connection is cut. Operations still
// running keep their own pointer to it and end with an error.
BeastStreamSocket::~BeastStreamSocket() {
    if (connection_) connection_->shutTcp();
}

// verify_peer makes the handshake fail on a certificate that does not chain to the default roots.
// The host name is a separate check, added per connection in open().
std::shared_ptr<asio::ssl::context> BeastStreamSocket::systemTls() {
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    tls->set_default_verify_paths();
    tls->set_verify_mode(asio::ssl::verify_peer);
    return tls;
}

awaitable<StreamResult<void>> BeastStreamSocket::connect(QUrl url, std::optional<QString> token) {
    // A socket that is still connected is closed first, and a message parked from the old
    // connection is dropped so that it cannot pass for the new one's first.
    if (connection_) co_await close(StreamCloseCode::goingAway);
    pendingFirstMessage_.reset();
    auto c = std::make_shared<Connection>(executor_);
    connection_ = c;
    // The limit spans every step of open() together, from the name lookup to the first message.
    auto bound = [](StreamTimers timers, Duration limit, std::shared_ptr<Connection> c) -> awaitable<void> {
        co_await timers.sleep(limit);
        c->shutTcp();  // whatever step is pending fails at once
    };
    // The first to finish wins and the other is cancelled. Index 0 is open()'s own result; index 1
    // means the limit ran out, reported as connectionFailed().
    auto raced = co_await (open(c, url, token) || bound(timers_, options_.openTimeout, c));
    StreamResult<void> result = raced.index() == 0 ? std::get<0>(raced) : StreamResult<void>(std::unexpected(TransportError::connectionFailed()));
    if (!result) {
        c->shutTcp();
        // While this was suspended, close() or another connect() may have changed connection_, so
        // it is reset only if it is still this attempt's.
        if (connection_ == c) connection_.reset();
    }
    co_return result;
}

// Checks the URL, the token and the TLS context before anything touches the network. Failures come
// back as values, and cutting the half-open connection is left to connect().
awaitable<StreamResult<void>> BeastStreamSocket::open(std::shared_ptr<Connection> c, QUrl url,
                                                      std::optional<QString> token) {
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("wss");
    if (!secure && scheme != QLatin1String("ws")) co_return std::unexpected(TransportError::connectionFailed());
    // The credential never travels in the clear to another machine.
    if (token && !addresses::mayCarryCredentials(url)) co_return std::unexpected(TransportError::connectionFailed());
    // The context is dereferenced when the secure stream is made below, so a missing one has to
    // end here.
    if (secure && !options_.tls) co_return std::unexpected(TransportError::connectionFailed());

    const std::string host = url.host(QUrl::FullyEncoded).toStdString();
    const int port = url.port(secure ? 443 : 80);
    // An IPv6 host needs its brackets back, and the port appears only if the URL names one: host
    // ::1 with port 8443 gives "[::1]:8443", while wss with no port connects to 443 and sends the
    // bare host.
    std::string hostHeader = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (url.port() != -1) hostHeader += ":" + std::to_string(port);
    std::string target = url.path(QUrl::FullyEncoded).toStdString();
    if (target.empty()) target = "/";
    if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toStdString();

    tcp::resolver resolver(executor_);
    // (Arguments of calls inside co_await are named: GCC 12 destroys temporaries there twice.)
    const std::string service = std::to_string(port);
    boost::system::error_code resolveError;
    auto endpoints = co_await resolver.async_resolve(host, service, asio::redirect_error(asio::use_awaitable, resolveError));
    if (resolveError) co_return std::unexpected(failure(resolveError));

    // Stored in the Connection before connecting, so that shutTcp() can reach the socket while the
    // steps below are pending.
    if (secure)
        c->ws = std::make_unique<Connection::Secure>(executor_, *options_.tls);
    else
        c->ws = std::make_unique<Connection::Plain>(executor_);

    const std::size_t maxMessage = options_.maxMessageBytes;
    const std::optional<std::string> bearer =
        token ? std::optional<std::string>("Bearer " + token->toStdString()) : std::nullopt;
    Connection* conn = c.get();

    // One body serves both stream types. It captures by reference, which holds because open()
    // awaits it in place and its frame outlives the call.
    auto handshake = [&](auto* ws) -> awaitable<StreamResult<void>> {
        auto& lowest = beast::get_lowest_layer(*ws);
        boost::system::error_code connectError;
        // Tries the resolved endpoints in turn until one accepts.
        co_await lowest.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, connectError));
        if (connectError) co_return std::unexpected(failure(connectError));
        // Frames are small and latency matters more than packing them: no Nagle delay.
        boost::system::error_code ignored;
        lowest.socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (std::is_same_v<std::decay_t<decltype(*ws)>, Connection::Secure>) {
            auto& tlsStream = ws->next_layer();
            // The server name has to be set before the handshake, as it travels in the first TLS
            // message and lets a server with several certificates pick the right one.
            if (!SSL_set_tlsext_host_name(tlsStream.native_handle(), host.c_str()))
                co_return std::unexpected(TransportError::connectionFailed());
            // Checks that the certificate was issued for this host; verify_peer alone accepts any
            // valid chain. It must be in place before the handshake.
            tlsStream.set_verify_callback(asio::ssl::host_name_verification(host));
            boost::system::error_code tlsError;
            co_await tlsStream.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, tlsError));
            if (tlsError) co_return std::unexpected(failure(tlsError));
        }
        // Must be set before async_handshake, which builds the request. The stream keeps the
        // decorator after open() has returned, so bearer is captured by value.
        ws->set_option(websocket::stream_base::decorator([bearer](websocket::request_type& req) {
            // Nothing but the upgrade and the credential.
            req.erase(http::field::user_agent);
            if (bearer) req.set(http::field::authorization, *bearer);
        }));
        ws->read_message_max(maxMessage);
        websocket::stream_base::timeout limits{};
        // This also bounds a closing handshake, until close() puts its own limit in place.
        limits.handshake_timeout = std::chrono::seconds(15);
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws->set_option(limits);
        // Beast calls this from within a read. The stream stores the callback and the Connection
        // owns the stream, so a shared pointer here would form a cycle that keeps both alive; the
        // raw one stays valid as long as the stream.
        ws->control_callback([conn](websocket::frame_type kind, beast::string_view) {
            if (kind != websocket::frame_type::pong) return;
            ++conn->pongs;
            conn->pongArrived.notifyAll();
        });
        websocket::response_type response;
        boost::system::error_code upgradeError;
        co_await ws->async_handshake(response, hostHeader, target, asio::redirect_error(asio::use_awaitable, upgradeError));
        if (upgradeError) {
            if (response.result_int() != 0) co_return std::unexpected(StreamUpgradeFailure{int(response.result_int())});
            co_return std::unexpected(failure(upgradeError));
        }
        co_return StreamResult<void>();
    };

    StreamResult<void> opened = secure ? co_await handshake(std::get<2>(c->ws).get())
                                       : co_await handshake(std::get<1>(c->ws).get());
    if (!opened) co_return opened;

    // The connection counts as open once the gateway's first message is in.
    auto first = co_await receive();
    if (!first) {
        // The upgrade succeeded, so the failure carries its status.
        co_return std::unexpected(StreamUpgradeFailure{101});
    }
    // The receive() above read from the wire because connect() had cleared this. The next
    // receive() returns the parked message before it reads again.
    pendingFirstMessage_ = std::move(*first);
    co_return StreamResult<void>();
}

awaitable<StreamResult<StreamInbound>> BeastStreamSocket::receive() {
    if (pendingFirstMessage_) {
        auto message = std::move(*pendingFirstMessage_);
        pendingFirstMessage_.reset();
        co_return message;
    }
    auto c = connection_;
    // Index 0 here means the host is still being resolved.
    if (!c || c->closed || c->ws.index() == 0) co_return std::unexpected(TransportError::connectionFailed());
    auto read = [&](auto* ws) -> awaitable<StreamResult<StreamInbound>> {
        // async_read appends, so whatever an interrupted read left would end up in front of the
        // next message.
        c->buffer.clear();
        boost::system::error_code readError;
        co_await ws->async_read(c->buffer, asio::redirect_error(asio::use_awaitable, readError));
        if (readError) co_return std::unexpected(failure(readError));
        const auto data = c->buffer.cdata();
        // A flat_buffer is one contiguous block, so a single copy takes the whole message.
        QByteArray bytes(static_cast<const char*>(data.data()), qsizetype(data.size()));
        c->buffer.clear();
        co_return ws->got_text() ? StreamInbound::text(std::move(bytes)) : StreamInbound::binary(std::move(bytes));
    };
    if (c->ws.index() == 2) co_return co_await read(std::get<2>(c->ws).get());
    co_return co_await read(std::get<1>(c->ws).get());
}

awaitable<StreamResult<void>> BeastStreamSocket::send(StreamOutbound message) {
    auto c = connection_;
    if (!c || c->closed || c->ws.index() == 0) co_return std::unexpected(TransportError::connectionFailed());
    // One write at a time on a connection; later sends queue behind it in order.
    while (c->writing) co_await c->writeFree.wait();
    // The connection may have closed during the wait. notifyAll() wakes every queued sender: one
    // claims the stream and the rest find it busy and wait again.
    if (c->closed) co_return std::unexpected(TransportError::connectionFailed());
    c->writing = true;  // released by the write itself, which outlives a cancelled sender
    const bool text = message.kind == StreamMessage::Kind::text;
    // Text goes out as valid UTF-8: invalid sequences become U+FFFD.
    const QByteArray bytes = text ? QString::fromUtf8(message.bytes).toUtf8() : message.bytes;
    // Captures nothing and takes all it needs as parameters, which live in its own frame. A
    // cancelled send() is gone before the write ends, and the bytes must last until then.
    auto write = [](std::shared_ptr<Connection> c, auto* ws, bool text, QByteArray bytes) -> awaitable<StreamResult<void>> {
        // Sets the frame type on the stream itself, so it belongs inside the claimed write.
        ws->text(text);
        boost::system::error_code writeError;
        const auto buffer = asio::buffer(bytes.constData(), std::size_t(bytes.size()));
        co_await ws->async_write(buffer, asio::redirect_error(asio::use_awaitable, writeError));
        // Released before the error is looked at, so a failed write does not leave later senders
        // waiting.
        c->writing = false;
        c->writeFree.notifyAll();
        if (writeError) co_return std::unexpected(failure(writeError));
        co_return StreamResult<void>();
    };
    // A cancelled sender does not cut its frame short: half a frame would break the connection.
    if (c->ws.index() == 2) co_return co_await shielded(executor_, write(c, std::get<2>(c->ws).get(), text, bytes));
    co_return co_await shielded(executor_, write(c, std::get<1>(c->ws).get(), text, bytes));
}

awaitable<StreamResult<void>> BeastStreamSocket::ping() {
    auto c = connection_;
    if (!c || c->closed || c->ws.index() == 0) co_return std::unexpected(TransportError::connectionFailed());
    // Taken before sending, because the pong can arrive before the await below resumes.
    const std::uint64_t before = c->pongs;
    // The connection travels with the operation so that its stream outlives it.
    auto sendPing = [](std::shared_ptr<Connection>, auto* ws) -> awaitable<StreamResult<void>> {
        boost::system::error_code pingError;
        const websocket::ping_data payload;
        co_await ws->async_ping(payload, asio::redirect_error(asio::use_awaitable, pingError));
        if (pingError) co_return std::unexpected(failure(pingError));
        co_return StreamResult<void>();
    };
    StreamResult<void> sent = c->ws.index() == 2 ? co_await shielded(executor_, sendPing(c, std::get<2>(c->ws).get()))
                                                 : co_await shielded(executor_, sendPing(c, std::get<1>(c->ws).get()));
    if (!sent) co_return sent;
    // The pong is seen by the read in progress; the wait ends with it or with the connection.
    while (c->pongs == before && !c->closed) co_await c->pongArrived.wait();
    // The count decides, not the closed flag: a pong that came in just before the close still
    // makes the ping succeed.
    if (c->pongs == before) co_return std::unexpected(TransportError::connectionFailed());
    co_return StreamResult<void>();
}

awaitable<void> BeastStreamSocket::close(StreamCloseCode code) {
    pendingFirstMessage_.reset();
    // Detached before the first suspension, so calls made during the closing handshake find no
    // connection and a second close() returns at once.
    auto c = std::move(connection_);
    connection_.reset();
    if (!c || c->closed) co_return;
    c->closed = true;
    // Wakes pings waiting for a pong, which then see closed and fail.
    c->pongArrived.notifyAll();
    // No stream exists yet, so there is no peer to say goodbye to.
    if (c->ws.index() == 0) co_return;
    const auto closeTimeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(options_.closeTimeout);
    auto closeOn = [&](auto* ws) -> awaitable<void> {
        // The stream bounds its closing handshake with its handshake timeout.
        websocket::stream_base::timeout limits{};
        limits.handshake_timeout = closeTimeout;
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws->set_option(limits);
        websocket::close_reason reason(static_cast<websocket::close_code>(int(code)));
        boost::system::error_code closeError;
        co_await ws->async_close(reason, asio::redirect_error(asio::use_awaitable, closeError));
    };
    if (c->ws.index() == 2)
        co_await closeOn(std::get<2>(c->ws).get());
    else
        co_await closeOn(std::get<1>(c->ws).get());
    // Reached whether the peer answered, failed or ran out of time, so the TCP socket does not
    // outlast the close.
    c->shutTcp();
    co_return;
}

}  // namespace orvelle::speech
