/*
 * Keeps one streaming connection to the gateway alive on a thread of its own, reconnecting after
 * failures and refreshing a rejected credential. start() and stop() post to that thread, where
 * connect() opens a socket and starts a read loop and a ping loop. When either loop finds the
 * connection broken, teardown() gives up the socket and scheduleReconnect() or closeWith() decides
 * what follows. An open socket is not enough for sending: that waits for the gateway's connected
 * frame. Changes of state and decoded frames go to the registered observers.
 */
#include "speech/gateway/GatewayStreamSession.h"

#include "core/Addresses.h"
#include "platform/CrashReporter.h"
#include "speech/gateway/BeastStreamSocket.h"
#include "speech/gateway/ContextCall.h"
#include "speech/gateway/GatewayLog.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvelle::speech {

using namespace gateway;
using Kind = GatewayStreamSession::State::Kind;
using State = GatewayStreamSession::State;

// Compares just the fields that belong to the kind, and setState() drops a state that is equal by
// this test. So reconnecting(1) and reconnecting(2) are both announced, while setting
// reconnecting(1) twice, as scheduleReconnect() and then connect() do, is announced once. A field
// added to State has to be compared here or its changes go unnoticed.
bool operator==(const State& a, const State& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::reconnecting: return a.attempt == b.attempt;
    case Kind::connected: return a.sessionID == b.sessionID && a.encoding == b.encoding;
    case Kind::closed: return a.reason == b.reason;
    default: return true;
    }
}

QString toString(const State& s) {
    switch (s.kind) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::connecting: return QStringLiteral("connecting");
    case Kind::reconnecting: return QStringLiteral("reconnecting(%1)").arg(s.attempt);
    case Kind::connected: return QStringLiteral("connected(%1)").arg(s.sessionID);
    case Kind::closed: break;
    }
    using R = StreamCloseReason::Kind;
    switch (s.reason.kind) {
    case R::fatalError: return QStringLiteral("closed(fatalError(%1))").arg(s.reason.code ? s.reason.code->rawValue() : QString());
    case R::upgradeRefused: return QStringLiteral("closed(upgradeRefused(%1))").arg(s.reason.statusCode);
    case R::requestedByCaller: return QStringLiteral("closed(requestedByCaller)");
    case R::peerUnresponsive: return QStringLiteral("closed(peerUnresponsive)");
    case R::transportFailure: return QStringLiteral("closed(transportFailure)");
    }
    return QStringLiteral("closed");
}

namespace {
// The close handshakes of torn-down sockets still under way, and who waits for them all to end. Used on
// the session's thread only; a close task holds it, not the session.
struct ClosingSockets {
    int underWay = 0;
    std::vector<std::function<void()>> waiters;

    void began() { ++underWay; }
    void ended() {
        // With two sockets closing, the first end takes the count from 2 to 1 and returns; the
        // second reaches 0 and runs the waiters. The list is emptied before they run, so each is
        // called once.
        if (--underWay > 0) return;
        for (auto& waiter : std::exchange(waiters, {})) waiter();
    }
    void afterAll(std::function<void()> fn) {
        if (underWay == 0)
            fn();
        else
            waiters.push_back(std::move(fn));
    }
};
}  // namespace

// Member order matters: the thread starts running io as soon as it is constructed, so io and its
// work guard come first, and the guard keeps run() from returning while there is nothing to do.
// The destructor joins, so it must not run on this same thread.
struct GatewayStreamSession::Thread {
    boost::asio::io_context io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread{[this] {
        platform::CrashReporter::protectThisThread();
        io.run();
    }};
    ~Thread() {
        work.reset();
        io.stop();
        thread.join();
    }
};

// Everything below runs on the session's thread, one step at a time; tasks hold the session weakly.
struct GatewayStreamSession::Impl : std::enable_shared_from_this<Impl> {
    Impl(Configuration c, TokenRead t, bool required, TokenRefresh r, SocketFactory f, Clock& clock, RandomSource& random,
         QObject* context, asio::any_io_executor ex)
        : configuration(std::move(c)), tokenProvider(std::move(t)), requiresCredential(required),
          refreshedToken(std::move(r)), makeSocket(std::move(f)), timers(clock, context), random(random),
          context(context), executor(std::move(ex)) {}

    const Configuration configuration;
    const TokenRead tokenProvider;
    const bool requiresCredential;
    const TokenRefresh refreshedToken;
    const SocketFactory makeSocket;
    const StreamTimers timers;
    RandomSource& random;
    // The application's form shares its random source with the session, which may outlive its owners.
    std::shared_ptr<RandomSource> ownedRandom;
    QObject* const context;
    const asio::any_io_executor executor;

    std::shared_ptr<GatewayStreamSocket> socket;
    // Goes up by one for each socket and is not reset, so the first connection is 1 and an ID is
    // not reused after a reconnect; send() relies on this to refuse a message meant for an earlier
    // connection.
    ConnectionID connectionID = 0;  // of `socket`
    const std::shared_ptr<ClosingSockets> closing = std::make_shared<ClosingSockets>();
    TaskSignal readTask, pingTask, reconnectTask;
    long attempt = 0;
    std::optional<QString> tokenInUse, pendingFreshToken;
    // Allows one refresh until a socket opens again, so a gateway that rejects the new token too
    // cannot cause an endless loop.
    bool hasRefreshedCredential = false;
    bool wantsConnection = false;
    State stateValue;

    mutable std::mutex publishedMutex;  // the state as other threads read it
    State published;

    std::uint64_t nextObserver = 0;
    std::map<std::uint64_t, std::function<bool(const State&)>> stateObservers;
    std::map<std::uint64_t, std::function<bool(const ServerFrame&)>> frameObservers;

    template <typename T>
    static void publish(std::map<std::uint64_t, std::function<bool(const T&)>>& observers, const T& value) {
        for (auto it = observers.begin(); it != observers.end();) {
            if (it->second(value))
                ++it;
            else
                it = observers.erase(it);
        }
    }

    void setState(State s) {
        if (s == stateValue) return;
        stateValue = std::move(s);
        {
            // The lock covers the copy alone and is released before the observers run, so an
            // observer may call state() without a deadlock and already reads the new value.
            std::lock_guard lock(publishedMutex);
            published = stateValue;
        }
        publish(stateObservers, stateValue);
    }

    // --- tasks ---

    void spawnConnect() {
        cancelTask(reconnectTask);
        std::weak_ptr<Impl> weak = weak_from_this();
        reconnectTask = spawnTask(executor, [](std::weak_ptr<Impl> weak) -> awaitable<void> {
            if (auto self = weak.lock()) co_await self->connect();
        }(weak));
    }

    awaitable<std::optional<QString>> readToken() {
        // Copied so that the lambda, which runs on the context's thread, holds the provider itself
        // and does not touch the session from there.
        auto read = tokenProvider;
        ContextCall<std::optional<QString>>::Start start = [read](ContextCall<std::optional<QString>>::Done done) {
            auto pending = read();
            pending.then(done);
            return std::function<void()>([pending] { pending.cancel(); });
        };
        co_return co_await ContextCall<std::optional<QString>>::run(context, std::move(start));
    }

    awaitable<std::optional<QString>> readRefreshedToken(std::optional<QString> rejected) {
        auto refresh = refreshedToken;
        ContextCall<std::optional<QString>>::Start start = [refresh, rejected](ContextCall<std::optional<QString>>::Done done) {
            auto pending = refresh(rejected);
            pending.then(done);
            return std::function<void()>([pending] { pending.cancel(); });
        };
        co_return co_await ContextCall<std::optional<QString>>::run(context, std::move(start));
    }

    void closeWith(StreamCloseReason reason) {
        // Cleared before the teardown, so that a connection attempt cancelled by it finds no
        // connection wanted and does not schedule another.
        wantsConnection = false;
        teardown();
        setState(State::closed(std::move(reason)));
    }

    // One connection attempt. Runs in its own task (the pending-reconnect slot), so stop() cancels it.
    awaitable<void> connect() {
        auto self = shared_from_this();
        // Remembered so that afterCancelledConnect() can tell this attempt from a newer one put in
        // the same slot meanwhile.
        const TaskSignal myTask = reconnectTask;
        setState(attempt == 0 ? State::connecting() : State::reconnecting(attempt));
        try {
            if (pendingFreshToken) {
                tokenInUse = std::exchange(pendingFreshToken, std::nullopt);
            } else {
                tokenInUse = co_await readToken();
                if (tokenInUse && tokenInUse->isEmpty()) tokenInUse.reset();
            }
            // stop() may have come during the token read, when its result was already on the way
            // and too late to cancel.
            if (!wantsConnection) co_return;
            // Ends as a 401 although no request was made, and without a retry: observers see a
            // missing credential and a rejected one alike.
            if (!tokenInUse && requiresCredential) {
                ORV_LOG_ERROR(gatewayStreamSession) << "no credential for the stream — not connecting";
                closeWith(StreamCloseReason::upgradeRefused(401));
                co_return;
            }
            // Applies only when there is a token; a stream without one is not held to this. The
            // URL is fixed for the session's life, so a retry could not succeed and the session
            // closes at once.
            if (tokenInUse && !addresses::mayCarryCredentials(configuration.url)) {
                ORV_LOG_ERROR(gatewayStreamSession)
                    << "refusing to send the stream credential in the clear to "
                    << configuration.url.toString(QUrl::RemoveUserInfo)
                    << " — use wss:// (ws:// only to this machine)";
                closeWith(StreamCloseReason::transportFailure());
                co_return;
            }
            std::shared_ptr<GatewayStreamSocket> s(makeSocket(executor, timers));
            // Stored before the socket opens, so that a teardown() during the wait can close it.
            socket = s;
            ++connectionID;
            ORV_LOG(gatewayStreamSession) << "opening " << configuration.url.toString(QUrl::RemoveUserInfo);
            auto opened = co_await s->connect(configuration.url, tokenInUse);
            if (opened) {
                if (socket != s) co_return;  // torn down meanwhile
                // The upgrade went through, so a later rejection may be answered with a refresh
                // again. The state stays as it is until the connected frame arrives in
                // handleFrame().
                hasRefreshedCredential = false;
                startReadLoop();
                startPingLoop();
                co_return;
            }
            int refusedStatus = 0;
            if (const auto* refused = std::get_if<StreamUpgradeFailure>(&opened.error())) refusedStatus = refused->statusCode;
            if (refusedStatus != 0) {
                ORV_LOG_ERROR(gatewayStreamSession) << "upgrade refused with status " << refusedStatus;
                co_await applyStatusPolicy(refusedStatus);
                co_return;
            }
            const TransportError mapped = StreamErrorMapping::map(opened.error());
            if (mapped.kind() == TransportError::Kind::cancelled) {
                afterCancelledConnect(myTask);
                co_return;
            }
            if (mapped.kind() == TransportError::Kind::tokenExpired) {
                co_await credentialRejected();
                co_return;
            }
            teardown();
            scheduleReconnect();
        } catch (const boost::system::system_error&) {
            // A cancelled token read or refresh arrives here, since ContextCall reports
            // operation_aborted as an exception.
            afterCancelledConnect(myTask);
        }
    }

    // A connection attempt that was cancelled while the session still wants a connection would leave
    // the session waiting with no task: schedule the next attempt instead.
    void afterCancelledConnect(const TaskSignal& myTask) {
        // stop() and closeWith() clear the wish first, so their cancellations end here; a read
        // task means that a socket has already been opened.
        if (!wantsConnection || socketTasksRunning()) return;
        if (reconnectTask && reconnectTask != myTask) return;  // a newer attempt is on its way
        if (stateValue.kind != Kind::connecting && stateValue.kind != Kind::reconnecting) return;
        teardown();
        scheduleReconnect();
    }

    bool socketTasksRunning() const { return readTask != nullptr; }

    // A status of 200 retries with backoff and counts as an attempt, as does one that
    // isTransient() accepts. A 401 asks for a fresh token first. What is left, such as 403 when it
    // is not transient, closes the session without a retry.
    awaitable<void> applyStatusPolicy(int status) {
        if (status < 300) {
            // The upgrade went through (or never really answered): a broken connection, not a refusal.
            teardown();
            scheduleReconnect();
        } else if (StreamUpgradeFailure{status}.isTransient()) {
            teardown();
            scheduleReconnect();
        } else if (status == 401) {
            const bool refreshed = co_await refreshCredential();
            if (!refreshed) closeWith(StreamCloseReason::upgradeRefused(401));
        } else {
            closeWith(StreamCloseReason::upgradeRefused(status));
        }
        co_return;
    }

    awaitable<void> credentialRejected() {
        const bool refreshed = co_await refreshCredential();
        if (refreshed) co_return;
        ORV_LOG_ERROR(gatewayStreamSession) << "stream credential rejected after a refresh — not reconnecting";
        closeWith(StreamCloseReason::upgradeRefused(401));
    }

    // Returns true once a new attempt has been spawned, so the caller just returns. Say token A is
    // refused and the provider gives B: B is kept for the next connect(), which starts without
    // delay and without counting as a reconnect. If B is refused as well before a socket opens,
    // the flag is still set, the result is false and the caller closes the session.
    awaitable<bool> refreshCredential() {
        if (hasRefreshedCredential) co_return false;
        hasRefreshedCredential = true;
        const auto rejected = tokenInUse;
        auto fresh = co_await readRefreshedToken(rejected);
        if (fresh && !fresh->isEmpty() && fresh != rejected) {
            ORV_LOG(gatewayStreamSession) << "stream credential refreshed — reconnecting once";
            pendingFreshToken = fresh;
            teardown();
            // A fresh task: the teardown has just cancelled the one this runs in.
            spawnConnect();
            co_return true;
        }
        ORV_LOG_ERROR(gatewayStreamSession) << "no fresh credential available for the stream";
        co_return false;
    }

    void startReadLoop() {
        cancelTask(readTask);
        readTask = spawnTask(executor, [](std::weak_ptr<Impl> weak) -> awaitable<void> {
            // The read ends when teardown closes its socket: a cancelled read would cut the connection
            // before the close frame goes out.
            co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
            for (;;) {
                // Only the socket is held while waiting. The session is locked just long enough to
                // fetch it, so an idle receive() does not keep the session alive.
                std::shared_ptr<GatewayStreamSocket> s;
                {
                    auto owner = weak.lock();
                    if (!owner || owner->stateValue.kind == Kind::closed || !owner->socket) co_return;
                    s = owner->socket;
                }
                auto message = co_await s->receive();
                auto self = weak.lock();
                if (!self || self->socket != s) co_return;  // torn down meanwhile
                if (message) {
                    // A fatal frame tears the socket down in here; the next turn then finds no
                    // socket and ends the loop.
                    self->inbound(*message);
                    continue;
                }
                if (StreamErrorMapping::map(message.error()).kind() == TransportError::Kind::cancelled) co_return;
                if (!self->wantsConnection) co_return;
                self->teardown();
                self->scheduleReconnect();
                co_return;
            }
        }(weak_from_this()));
    }

    void inbound(const StreamInbound& message) {
        if (message.kind == StreamMessage::Kind::binary) {
            ORV_LOG_ERROR(gatewayStreamSession) << "unexpected binary frame from gateway";
            return;
        }
        auto frame = ServerFrame::decode(message.bytes);
        if (!frame) {
            ORV_LOG_ERROR(gatewayStreamSession) << "undecodable frame: " << frame.error().description();
            return;
        }
        handleFrame(*frame);
    }

    void handleFrame(const ServerFrame& frame) {
        if (const auto* c = std::get_if<ServerFrame::Connected>(&frame.value)) {
            // Reset here and not when the socket opens: a gateway that accepts connections but
            // drops them before this frame still uses up the allowed attempts.
            attempt = 0;
            setState(State::connected(c->sessionID, c->encoding));
            ORV_LOG(gatewayStreamSession) << "session " << c->sessionID << " encoding " << c->encoding.rawValue();
        } else if (const auto* e = std::get_if<StreamErrorFrame>(&frame.value)) {
            ORV_LOG_ERROR(gatewayStreamSession) << "error " << e->code.rawValue() << " session "
                                                << e->sessionID.value_or(QStringLiteral("-")) << " fatal "
                                                << (e->fatal ? "true" : "false");
            // A draining server leads to a reconnect while a connection is wanted; other fatal
            // codes close the session with their code. In that case closeWith() tears down a
            // second time and finds no socket left to close.
            if (e->fatal) {
                teardown();
                if (wantsConnection && e->code.kind() == StreamErrorCode::Kind::serverDraining)
                    scheduleReconnect();
                else
                    closeWith(StreamCloseReason::fatalError(e->code));
            }
        }
        // Comes after the state change, so an observer that gets a fatal error already finds the
        // session closed or reconnecting.
        publish(frameObservers, frame);
    }

    // Sleeps first, then pings. With an interval of 20 s and a timeout of 10 s, a peer that dies
    // right after a pong is given up about 30 s later.
    void startPingLoop() {
        cancelTask(pingTask);
        pingTask = spawnTask(executor, [](std::weak_ptr<Impl> weak, double interval, double timeout,
                                          StreamTimers timers) -> awaitable<void> {
            for (;;) {
                co_await timers.sleep(interval);
                std::shared_ptr<GatewayStreamSocket> s;
                {
                    auto owner = weak.lock();
                    if (!owner || owner->stateValue.kind == Kind::closed || !owner->socket) co_return;
                    s = owner->socket;
                }
                // A pong that does not come within the timeout means a dead peer.
                auto raced = co_await (s->ping() || timers.sleep(timeout));
                auto self = weak.lock();
                if (!self || self->socket != s) co_return;
                // Index 0 is the ping, index 1 the timeout. A ping that failed also gives index 0,
                // so its result is checked: success goes on, a cancelled ping ends the loop
                // quietly, and another error counts as a dead peer like the timeout.
                if (raced.index() == 0) {
                    const auto& result = std::get<0>(raced);
                    if (result) continue;
                    if (StreamErrorMapping::map(result.error()).kind() == TransportError::Kind::cancelled) co_return;
                }
                self->treatPeerAsDead();
                co_return;
            }
        }(weak_from_this(), configuration.pingInterval, configuration.pingTimeout, timers));
    }

    void treatPeerAsDead() {
        ORV_LOG_ERROR(gatewayStreamSession) << "peer did not answer a ping; treating the socket as dead";
        teardown();
        if (wantsConnection)
            scheduleReconnect();
        else
            setState(State::closed(StreamCloseReason::peerUnresponsive()));
    }

    // Callers tear down the old socket first. With a maximum of 3, failures in a row schedule
    // attempts 1, 2 and 3, and the fourth closes the session as transportFailure; so does a
    // configuration without backoff, at the first failure.
    void scheduleReconnect() {
        if (!wantsConnection || !configuration.backoff) {
            closeWith(StreamCloseReason::transportFailure());
            return;
        }
        const long n = ++attempt;
        if (n > configuration.maxReconnectAttempts) {
            closeWith(StreamCloseReason::transportFailure());
            return;
        }
        double delay = configuration.backoff->delay(n);
        // The delay is scaled by a random factor, so that sessions cut off together do not all
        // come back at once: 4 s with a factor of 0.25 becomes 1 s. A delay of zero or less skips
        // the sleep.
        delay = delay > 0 ? delay * random.unitClosed() : 0;
        setState(State::reconnecting(n));
        ORV_LOG(gatewayStreamSession) << "reconnect attempt " << n << " in " << QString::number(delay, 'f', 6) << "s";
        cancelTask(reconnectTask);
        reconnectTask = spawnTask(executor, [](std::weak_ptr<Impl> weak, double delay, StreamTimers timers) -> awaitable<void> {
            if (delay > 0) co_await timers.sleep(delay);
            if (auto self = weak.lock(); self && self->wantsConnection) co_await self->connect();
        }(weak_from_this(), delay, timers));
    }

    // Cancels what runs and gives the socket to a closing task. The cancelled tasks can include
    // the caller's own, so a caller must not wait on anything afterwards in the same task, though
    // it may spawn a new one. Without a socket there is nothing to close and no task is spawned.
    void teardown() {
        cancelTask(readTask);
        cancelTask(pingTask);
        cancelTask(reconnectTask);
        // Emptied first, so the loops see that their socket is no longer the current one. The
        // closing task owns the socket, and its signal is not kept, so a later teardown() does not
        // cut the handshake short.
        if (auto s = std::exchange(socket, nullptr)) {
            // Counted before the task is spawned, so that afterAll() called right after stop()
            // already waits for this close.
            closing->began();
            spawnTask(executor, [](std::shared_ptr<GatewayStreamSocket> s, std::shared_ptr<ClosingSockets> closing) -> awaitable<void> {
                struct Ended {
                    ClosingSockets& closing;
                    ~Ended() { closing.ended(); }
                } ended{*closing};
                co_await s->close(StreamCloseCode::goingAway);
            }(std::move(s), closing));
        }
    }

    void start() {
        // A second start() is ignored while a connection is wanted, including during a backoff
        // wait, so it neither restarts the attempt nor resets the count.
        if (wantsConnection) return;
        wantsConnection = true;
        attempt = 0;
        spawnConnect();
    }

    void stop() {
        wantsConnection = false;
        teardown();
        setState(State::closed(StreamCloseReason::requestedByCaller()));
    }

    // Must run on the session's thread, since it reads the socket and state without a lock. The ID
    // is taken before the wait, so the result names the connection the message went to even if a
    // reconnect happens meanwhile. With 3 asked for and 4 current, the message is refused as
    // notConnected.
    awaitable<StreamResult<ConnectionID>> send(StreamOutbound message, std::optional<ConnectionID> on) {
        auto self = shared_from_this();
        auto s = socket;
        const ConnectionID id = connectionID;
        if (!s || stateValue.kind != Kind::connected || (on && *on != id))
            co_return std::unexpected(StreamSessionError::notConnected);
        auto sent = co_await s->send(std::move(message));
        if (!sent) co_return std::unexpected(sent.error());
        co_return id;
    }
};

GatewayStreamSession::GatewayStreamSession(Configuration configuration, TokenRead tokenProvider, bool requiresCredential,
                                           TokenRefresh refreshedToken, SocketFactory makeSocket, Clock& clock,
                                           RandomSource& random, QObject* context)
    : thread_(std::make_unique<Thread>()),
      impl_(std::make_shared<Impl>(std::move(configuration), std::move(tokenProvider), requiresCredential,
                                   std::move(refreshedToken), std::move(makeSocket), clock, random, context,
                                   thread_->io.get_executor())) {}

namespace {
// A failed token read becomes an empty result, so connect() treats it as having no credential.
Async<std::optional<QString>> tokenOrNone(Async<TokenResult> pending) {
    return pending.map([](TokenResult r) -> std::optional<QString> {
        if (!r) return std::nullopt;
        return *r;
    });
}
}  // namespace

GatewayStreamSession::GatewayStreamSession(Configuration configuration, std::shared_ptr<TokenProviding> provider,
                                           SocketFactory makeSocket, Clock& clock, std::shared_ptr<RandomSource> random,
                                           QObject* context)
    : GatewayStreamSession(
          std::move(configuration), [provider] { return tokenOrNone(provider->token()); }, true,
          [provider](std::optional<QString> rejected) {
              return tokenOrNone(rejected ? provider->refresh(*rejected) : provider->token());
          },
          std::move(makeSocket), clock, *random, context) {
    impl_->ownedRandom = std::move(random);
}

GatewayStreamSession::~GatewayStreamSession() {
    // The gateway hears a close (1001) however the session ends; the loop runs on until that handshake is
    // over. The connection's stream belongs to the loop: the session lets go of it on the loop's thread
    // (or, when the loop ends first, as the loop drops its pending tasks), never after the loop is gone.
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    // Moving impl_ into the handler takes the session's own hold on it to the loop's thread.
    // stop() has to come before afterAll(), which could otherwise find no close under way and
    // report the end at once.
    asio::post(thread_->io, [impl = std::move(impl_), closed]() mutable {
        impl->stop();
        impl->closing->afterAll([closed] { closed->set_value(); });
        impl.reset();
    });
    auto end = [](std::unique_ptr<Thread> thread, std::future<void> done) {
        // Waits at most closeLimit for the handshake, so a peer that never answers the close does
        // not hold up the destruction for ever.
        done.wait_for(closeLimit);
        thread.reset();  // joins; pending tasks are dropped with the loop
    };
    if (thread_->thread.get_id() == std::this_thread::get_id()) {
        // The last owner was one of the session's own tasks: the loop can only be ended from elsewhere.
        std::thread([end, thread = std::move(thread_), done = std::move(done)]() mutable {
            platform::CrashReporter::protectThisThread();
            end(std::move(thread), std::move(done));
        }).detach();
        return;
    }
    end(std::move(thread_), std::move(done));
}

GatewayStreamSession::SocketFactory GatewayStreamSession::beastSockets(std::shared_ptr<boost::asio::ssl::context> tls) {
    // The system's certificate store is read when the first connection is made, not when the application
    // starts: an application that sits idle does not hold it.
    struct Tls {
        std::once_flag once;
        std::shared_ptr<boost::asio::ssl::context> context;
    };
    auto shared = std::make_shared<Tls>();
    shared->context = std::move(tls);
    return [shared](boost::asio::any_io_executor executor, StreamTimers timers) {
        std::call_once(shared->once, [&] {
            if (!shared->context) shared->context = BeastStreamSocket::systemTls();
        });
        BeastStreamSocket::Options options;
        options.tls = shared->context;
        return std::make_unique<BeastStreamSocket>(std::move(executor), timers, options);
    };
}

void GatewayStreamSession::start() {
    asio::post(impl_->executor, [impl = impl_] { impl->start(); });
}

void GatewayStreamSession::stop() {
    asio::post(impl_->executor, [impl = impl_] { impl->stop(); });
}

void GatewayStreamSession::stop(QObject* context, std::function<void()> closed) {
    // A stream carries the news to the context's thread: it is never reached once the context is gone.
    auto news = AsyncStream<bool>::create();
    // The stream carries no values; just its end matters, and that comes when the last closing
    // socket is done, or right after stop() when none is closing.
    news->consume(context, [](bool) {}, std::move(closed));
    asio::post(impl_->executor, [impl = impl_, news] {
        impl->stop();
        impl->closing->afterAll([news] { news->finish(); });
    });
}

GatewayStreamSession::State GatewayStreamSession::state() const {
    std::lock_guard lock(impl_->publishedMutex);
    return impl_->published;
}

namespace {
// Registers `feed` with one of the session's observer maps, on the session's thread, after handing it
// `first` when there is one; the end of its consumer (through `onEnd`) removes it.
template <typename T, typename Map>
void observe(const std::shared_ptr<GatewayStreamSession::Impl>& impl, Map GatewayStreamSession::Impl::*observers,
             std::function<bool(const T&)> feed, std::function<void(std::function<void()>)> onEnd,
             std::optional<T> (*first)(const GatewayStreamSession::Impl&)) {
    asio::post(impl->executor, [impl, observers, feed = std::move(feed), onEnd = std::move(onEnd), first] {
        const std::uint64_t id = impl->nextObserver++;
        std::weak_ptr<GatewayStreamSession::Impl> weak = impl;
        // If the consumer ends at once, the posted erase still runs after the insertion below, so
        // no entry is left behind. Posting also keeps the map from changing while publish() walks
        // it.
        onEnd([weak, id, observers] {
            if (auto self = weak.lock())
                asio::post(self->executor, [weak, id, observers] {
                    if (auto self = weak.lock()) ((*self).*observers).erase(id);
                });
        });
        if (auto value = first(*impl); value && !feed(*value)) return;
        ((*impl).*observers)[id] = feed;
    });
}

template <typename T>
std::function<void(std::function<void()>)> endOf(const typename AsyncStream<T>::Ptr& stream) {
    return [stream](std::function<void()> ended) { stream->setOnTermination(std::move(ended)); };
}
}  // namespace

void GatewayStreamSession::observeStates(std::function<bool(const State&)> feed,
                                         std::function<void(std::function<void()>)> onEnd) {
    observe<State>(impl_, &Impl::stateObservers, std::move(feed), std::move(onEnd),
                   [](const Impl& impl) { return std::optional<State>(impl.stateValue); });
}

AsyncStream<GatewayStreamSession::State>::Ptr GatewayStreamSession::states() {
    return states<State>([](const State& s) { return s; });
}

AsyncStream<ServerFrame>::Ptr GatewayStreamSession::frames() {
    auto stream = AsyncStream<ServerFrame>::create();
    observe<ServerFrame>(
        impl_, &Impl::frameObservers, [stream](const ServerFrame& f) { return stream->yield(f); }, endOf<ServerFrame>(stream),
        [](const Impl&) { return std::optional<ServerFrame>(); });
    return stream;
}

boost::asio::any_io_executor GatewayStreamSession::executor() const { return impl_->executor; }

const StreamTimers& GatewayStreamSession::timers() const { return impl_->timers; }

namespace {
// The observer holds the queue weakly, so a subscriber unsubscribes by dropping its queue; the
// entry goes at the next publish().
template <typename T>
std::function<bool(const T&)> feeding(const std::shared_ptr<AsyncQueue<T>>& queue) {
    std::weak_ptr<AsyncQueue<T>> weak = queue;
    return [weak](const T& v) {
        auto q = weak.lock();
        if (q) q->push(v);
        return q != nullptr;
    };
}
}  // namespace

// Must be called on the session's thread, since it reads the state and changes the observer map
// without a lock. The current state is queued first, so the subscriber does not have to ask for
// it.
std::shared_ptr<AsyncQueue<State>> GatewayStreamSession::subscribeStates() {
    auto queue = std::make_shared<AsyncQueue<State>>(impl_->executor);
    queue->push(impl_->stateValue);
    impl_->stateObservers[impl_->nextObserver++] = feeding(queue);
    return queue;
}

std::shared_ptr<AsyncQueue<ServerFrame>> GatewayStreamSession::subscribeFrames() {
    auto queue = std::make_shared<AsyncQueue<ServerFrame>>(impl_->executor);
    impl_->frameObservers[impl_->nextObserver++] = feeding(queue);
    return queue;
}

// Goes out on whichever connection is current; the returned ID lets the caller tie later messages
// to it through the other overload.
awaitable<StreamResult<GatewayStreamSession::ConnectionID>> GatewayStreamSession::send(ClientFrame frame) {
    StreamOutbound message = StreamOutbound::text(frame.encode());
    co_return co_await impl_->send(std::move(message), std::nullopt);
}

awaitable<StreamResult<GatewayStreamSession::ConnectionID>> GatewayStreamSession::send(ClientFrame frame, ConnectionID on) {
    StreamOutbound message = StreamOutbound::text(frame.encode());
    co_return co_await impl_->send(std::move(message), on);
}

// Audio is tied to a connection, so chunks meant for one connection do not spill into the next
// after a reconnect.
awaitable<StreamResult<void>> GatewayStreamSession::sendAudio(QByteArray chunk, ConnectionID on) {
    StreamOutbound message = StreamOutbound::binary(std::move(chunk));
    auto sent = co_await impl_->send(std::move(message), on);
    if (!sent) co_return std::unexpected(sent.error());
    co_return StreamResult<void>();
}

}  // namespace orvelle::speech
