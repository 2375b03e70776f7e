#pragma once

#include "speech/gateway/AsioAwait.h"
#include "speech/gateway/StreamCloseCode.h"
#include "speech/gateway/StreamErrorMapping.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

namespace orvelle::speech {

// A message of the gateway connection: the UTF-8 bytes of a text message, or the bytes of a binary one.
struct StreamMessage {
    enum class Kind { text, binary };
    Kind kind = Kind::text;
    QByteArray bytes;

    static StreamMessage text(QByteArray b) { return {Kind::text, std::move(b)}; }
    static StreamMessage binary(QByteArray b) { return {Kind::binary, std::move(b)}; }
    friend bool operator==(const StreamMessage&, const StreamMessage&) = default;
};
using StreamInbound = StreamMessage;
using StreamOutbound = StreamMessage;

// Either done, or the failure: StreamUpgradeFailure for a refused upgrade, otherwise a mapped
// TransportError.
template <typename T>
using StreamResult = std::expected<T, ServiceError>;

// One WebSocket connection to the gateway, as the stream session sees it. Every operation runs on the
// session's thread; a socket serves one connection and is never reconnected.
class GatewayStreamSocket {
public:
    virtual ~GatewayStreamSocket() = default;

    // Opens the connection, presenting the token as a bearer credential; returns once the first message
    // has arrived (it is held for the first receive).
    virtual gateway::awaitable<StreamResult<void>> connect(QUrl url, std::optional<QString> token) = 0;
    virtual gateway::awaitable<StreamResult<StreamInbound>> receive() = 0;
    // Text is sent as UTF-8 with invalid sequences replaced by U+FFFD.
    virtual gateway::awaitable<StreamResult<void>> send(StreamOutbound message) = 0;
    // Returns when the pong has arrived (the session bounds the wait).
    virtual gateway::awaitable<StreamResult<void>> ping() = 0;
    // Never fails; closing twice, or before connect, does nothing.
    virtual gateway::awaitable<void> close(StreamCloseCode code) = 0;
};

}  // namespace orvelle::speech
