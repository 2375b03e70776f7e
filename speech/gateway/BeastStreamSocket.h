#pragma once

#include "speech/gateway/AsyncCondition.h"
#include "speech/gateway/GatewayStreamSocket.h"
#include "speech/gateway/StreamTimers.h"

#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <memory>
#include <variant>

namespace orvelle::speech {

// The gateway connection over Boost.Beast: ws:// or wss:// (TLS through OpenSSL, the server's certificate
// and host name verified). A refused upgrade keeps its HTTP status.
class BeastStreamSocket final : public GatewayStreamSocket {
public:
    struct Options {
        // Trust for wss:// (the system's roots in the product).
        std::shared_ptr<boost::asio::ssl::context> tls;
        // The opening handshake, up to the first message, is bounded; an open connection has no idle limit.
        Duration openTimeout = std::chrono::seconds(15);
        // So is the closing handshake: a peer that does not answer our close has its connection cut. Real
        // time on the connection's own thread, as the owner may be waiting for it with its thread blocked.
        Duration closeTimeout = std::chrono::seconds(2);
        // Larger messages fail the connection (close 1009).
        std::size_t maxMessageBytes = 1 << 20;
    };

    BeastStreamSocket(boost::asio::any_io_executor executor, gateway::StreamTimers timers, Options options);
    ~BeastStreamSocket() override;

    // TLS client context that verifies peers against the system's certificate store.
    static std::shared_ptr<boost::asio::ssl::context> systemTls();

    gateway::awaitable<StreamResult<void>> connect(QUrl url, std::optional<QString> token) override;
    gateway::awaitable<StreamResult<StreamInbound>> receive() override;
    gateway::awaitable<StreamResult<void>> send(StreamOutbound message) override;
    gateway::awaitable<StreamResult<void>> ping() override;
    gateway::awaitable<void> close(StreamCloseCode code) override;

    struct Connection;

private:
    gateway::awaitable<StreamResult<void>> open(std::shared_ptr<Connection> c, QUrl url, std::optional<QString> token);

    boost::asio::any_io_executor executor_;
    gateway::StreamTimers timers_;
    Options options_;
    std::shared_ptr<Connection> connection_;
    std::optional<StreamInbound> pendingFirstMessage_;
};

}  // namespace orvelle::speech
