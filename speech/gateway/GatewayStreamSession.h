#pragma once

#include "core/Async.h"
#include "core/AsyncStream.h"
#include "core/Clock.h"
#include "core/TokenProviding.h"
#include "speech/gateway/AsyncCondition.h"
#include "speech/gateway/ClientFrame.h"
#include "speech/gateway/GatewayStreamSocket.h"
#include "speech/gateway/RandomSource.h"
#include "speech/gateway/ServerFrame.h"
#include "speech/gateway/StreamBackoff.h"
#include "speech/gateway/StreamCloseReason.h"
#include "speech/gateway/StreamTimers.h"

#include <QObject>
#include <QUrl>

#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvelle::speech {

// The one long-lived WebSocket connection to the transcription gateway: opens it with the bearer
// credential, reads and decodes the server's frames, pings, reconnects with jittered backoff, and
// publishes its state and every frame. The connection and its tasks run on the session's own thread;
// token reads and timers run on the thread of `context` (the main thread), through the injected clock.
class GatewayStreamSession {
public:
    struct Configuration {
        QUrl url;
        double pingInterval = 45;  // seconds
        double pingTimeout = 10;   // seconds without a pong before the peer counts as dead
        std::optional<StreamBackoff> backoff = StreamBackoff{};
        long maxReconnectAttempts = 6;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    struct State {
        enum class Kind { idle, connecting, reconnecting, connected, closed };
        Kind kind = Kind::idle;
        long attempt = 0;                                  // reconnecting
        QString sessionID;                                  // connected
        AudioEncoding encoding = AudioEncoding::pcm16();    // connected
        StreamCloseReason reason;                           // closed

        static State idle() { return {}; }
        static State connecting() { return make(Kind::connecting); }
        static State reconnecting(long n) {
            State s = make(Kind::reconnecting);
            s.attempt = n;
            return s;
        }
        static State connected(QString session, AudioEncoding e) {
            State s = make(Kind::connected);
            s.sessionID = std::move(session);
            s.encoding = std::move(e);
            return s;
        }
        static State closed(StreamCloseReason r) {
            State s = make(Kind::closed);
            s.reason = std::move(r);
            return s;
        }

        friend bool operator==(const State& a, const State& b);

    private:
        static State make(Kind k) {
            State s;
            s.kind = k;
            return s;
        }
    };

    using TokenRead = std::function<Async<std::optional<QString>>()>;
    using TokenRefresh = std::function<Async<std::optional<QString>>(std::optional<QString> rejected)>;
    using SocketFactory =
        std::function<std::unique_ptr<GatewayStreamSocket>(boost::asio::any_io_executor, gateway::StreamTimers)>;

    // The full form. The token functions run on the context's thread.
    GatewayStreamSession(Configuration configuration, TokenRead tokenProvider, bool requiresCredential,
                         TokenRefresh refreshedToken, SocketFactory makeSocket, Clock& clock, RandomSource& random,
                         QObject* context);
    // The application's form: a credential is required; a failing provider counts as no token. The session
    // shares the provider and the random source: its thread may read them after its owners have gone.
    GatewayStreamSession(Configuration configuration, std::shared_ptr<TokenProviding> provider,
                         SocketFactory makeSocket, Clock& clock, std::shared_ptr<RandomSource> random,
                         QObject* context);
    // Closes an open connection as stop() does and waits for its close handshake (bounded by
    // closeLimit), then ends the thread. An owner on the main thread that must not wait for the network
    // stops the session first and keeps it until `closed` is called.
    ~GatewayStreamSession();
    GatewayStreamSession(const GatewayStreamSession&) = delete;
    GatewayStreamSession& operator=(const GatewayStreamSession&) = delete;

    // Beast sockets, trusting `tls` for wss:// (the system's roots when none is given).
    static SocketFactory beastSockets(std::shared_ptr<boost::asio::ssl::context> tls = nullptr);

    // The longest the end of a session waits for its connection's close handshake.
    static constexpr Duration closeLimit = std::chrono::seconds(3);

    // From any thread.
    void start();
    void stop();
    // Stops, then calls `closed` on the context's thread once the connection has finished closing (at
    // once when none was open); never after the context is gone.
    void stop(QObject* context, std::function<void()> closed);
    State state() const;
    // Every state from now on, beginning with the current one. Consumed on the consumer's thread.
    AsyncStream<State>::Ptr states();
    // The same, each state turned into the consumer's type on the session's thread: it reaches the
    // consumer in one step, so in the order the session published it relative to everything else
    // (a closed state is seen before the transcript events of the frame that closed the session).
    template <typename T>
    typename AsyncStream<T>::Ptr states(std::function<T(const State&)> as) {
        auto stream = AsyncStream<T>::create();
        observeStates([stream, as](const State& s) { return stream->yield(as(s)); },
                      [stream](std::function<void()> ended) { stream->setOnTermination(std::move(ended)); });
        return stream;
    }
    // Every frame decoded from now on.
    AsyncStream<ServerFrame>::Ptr frames();

    // The session's thread, and what only its tasks may call.
    boost::asio::any_io_executor executor() const;
    const gateway::StreamTimers& timers() const;
    std::shared_ptr<gateway::AsyncQueue<State>> subscribeStates();
    std::shared_ptr<gateway::AsyncQueue<ServerFrame>> subscribeFrames();
    // Each connection the session opens has its own id; an utterance's frames and audio belong to the
    // connection its start went out on.
    using ConnectionID = std::uint64_t;
    // Refused with StreamSessionError::notConnected unless connected; nothing is queued. Answers the
    // connection the frame went out on.
    gateway::awaitable<StreamResult<ConnectionID>> send(ClientFrame frame);
    // Only on connection `on`: after a reconnect they are refused the same way, never sent on the new
    // connection, which has not heard the utterance's start.
    gateway::awaitable<StreamResult<ConnectionID>> send(ClientFrame frame, ConnectionID on);
    gateway::awaitable<StreamResult<void>> sendAudio(QByteArray chunk, ConnectionID on);

    struct Impl;

private:
    // Registers `feed` (false once its consumer has gone) on the session's thread; `onEnd` is handed what
    // removes it when the consumer stops.
    void observeStates(std::function<bool(const State&)> feed, std::function<void(std::function<void()>)> onEnd);

    struct Thread;
    std::unique_ptr<Thread> thread_;
    std::shared_ptr<Impl> impl_;
};

QString toString(const GatewayStreamSession::State& state);

}  // namespace orvelle::speech
