/*
 * Wires a GatewayStreamSession to a loopback peer, with time, randomness and credentials under the
 * test's control. A test adjusts the credential fields, calls make, then drives the peer and the
 * manual clock while the helpers wait for the expected state, timer or log line. States and frames
 * gather in lists for later checks. The session's callbacks capture the fixture, so the destructor
 * stops the session before the members go away.
 */
#pragma once

#include "speech/gateway/GatewayStreamSession.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackGatewayPeer.h"
#include "testing/ManualClock.h"
#include "testing/TestPaths.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/context.hpp>

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>

namespace orvelle::speech::gatewaytest {

using State = GatewayStreamSession::State;
using Peer = testing::LoopbackGatewayPeer;
using namespace std::chrono_literals;

// Jitter fixed at one half.
struct HalfRandom final : RandomSource {
    std::uint64_t next64() override { return std::uint64_t(1) << 52; }
};

// The test certificate is the only trust root, since no default paths are added, and verify_peer
// makes the handshake fail for a server certificate that does not verify against it.
inline std::shared_ptr<boost::asio::ssl::context> trustTestCertificate() {
    auto tls = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    tls->load_verify_file(testing::certificateFile("loopback.crt"));
    tls->set_verify_mode(boost::asio::ssl::verify_peer);
    return tls;
}

// A session against a loopback peer, on the manual clock, with its states and frames collected on the
// test's thread.
class SessionFixture : public ::testing::Test {
protected:
    explicit SessionFixture(Peer::Tls tls = Peer::Tls::None) : peer(tls) {}

    // Returns a fresh copy with just the url filled in, so a test can change other settings before
    // passing it to make.
    GatewayStreamSession::Configuration configuration() const {
        GatewayStreamSession::Configuration c;
        c.url = peer.url();
        return c;
    }

    // The callbacks read token and refreshed on each call, so a test may change them while the
    // session runs; requiresCredential is handed over here and has to be set beforehand.
    void make(GatewayStreamSession::Configuration c,
              GatewayStreamSession::SocketFactory sockets = GatewayStreamSession::beastSockets(trustTestCertificate())) {
        session = std::make_shared<GatewayStreamSession>(
            std::move(c),
            [this] {
                ++tokenReads;
                return Async<std::optional<QString>>::ready(token);
            },
            requiresCredential,
            [this](std::optional<QString> rejected) {
                // A request without a rejected token is recorded as an empty string, so the list
                // keeps one entry per request.
                refreshRequests.append(rejected.value_or(QString()));
                return Async<std::optional<QString>>::ready(refreshed);
            },
            std::move(sockets), clock, random, &context);
        // Both collectors are attached before make returns, so they are in place when the test
        // goes on to use the session.
        session->states()->consume(&context, [this](State s) { states.append(s); });
        session->frames()->consume(&context, [this](ServerFrame f) { frames.append(f); });
    }
    void make() { make(configuration()); }

    // The session is null when a test never called make. After stop, the wait of up to two seconds
    // lets the connections close while the clock, peer and context still exist; running out of
    // time does not fail the test.
    ~SessionFixture() override {
        if (session) {
            session->stop();
            testing::waitUntil([&] { return peer.openConnections() == 0; }, 2s);
        }
    }

    bool reach(const State& s) {
        // Only the newest state is compared, so one that is quickly replaced can be missed; look
        // for it in states instead.
        const bool ok = testing::waitUntil([&] { return !states.isEmpty() && states.last() == s; });
        if (!ok) ADD_FAILURE() << "state " << toString(s).toStdString() << " not reached; last "
                               << (states.isEmpty() ? std::string("none") : toString(states.last()).toStdString());
        return ok;
    }
    bool connectedAs(const QString& sessionID = "S1") { return reach(State::connected(sessionID, AudioEncoding::pcm16())); }

    // Advances the clock once the session has a timer waiting (tasks register their sleeps on this thread).
    void advanceWhenWaiting(Duration d, std::size_t timers = 1) {
        // On a timeout ASSERT leaves only this helper: the test goes on, with the clock not
        // advanced.
        ASSERT_TRUE(testing::waitUntil([&] { return clock.pendingCount() >= timers; })) << "no timer waiting";
        clock.advance(d);
    }

    // Moves the clock a second at a time, letting the session's tasks settle after each step, until
    // `done` holds (true) or `total` has passed (false).
    bool advanceStepwise(Duration total, const std::function<bool()>& done) {
        // The condition is checked before each step, so one that already holds moves no time; a
        // total of 3s makes at most three steps.
        for (Duration passed{0}; passed < total; passed += 1s) {
            if (done()) return true;
            clock.advance(1s);
            // The result is ignored: when no timer appears and done stays false, the loop takes
            // its next step after a second.
            testing::waitUntil([&] { return clock.pendingCount() > 0 || done(); }, 1s);
            testing::spinFor(2ms);
        }
        // The last step may have set off work that is still running, so done gets a further 200 ms
        // of real time.
        return testing::waitUntil(done, 200ms);
    }

    // Sends through the session from its own thread; the failure, if any.
    std::optional<ServiceError> sendFromSession(ClientFrame frame) {
        struct Outcome {
            std::atomic<bool> done = false;  // set on the session's thread after `failure`
            std::optional<ServiceError> failure;
        };
        // Shared with the coroutine, which can outlive this function if the wait below times out.
        auto outcome = std::make_shared<Outcome>();
        // The lambda takes its data as parameters because those are kept in the coroutine's frame;
        // captures would vanish with the temporary lambda while the coroutine is still suspended.
        boost::asio::co_spawn(
            session->executor(),
            [](std::shared_ptr<GatewayStreamSession> s, ClientFrame f, std::shared_ptr<Outcome> o) -> boost::asio::awaitable<void> {
                auto r = co_await s->send(std::move(f));
                if (!r) o->failure = r.error();
                // Stored last, so a thread that sees true also sees the finished failure.
                o->done = true;
            }(session, std::move(frame), outcome),
            boost::asio::detached);
        EXPECT_TRUE(testing::waitUntil([&] { return outcome->done.load(); }));
        return outcome->failure;
    }

    bool logged(const QString& line) {
        return testing::waitUntil([&] { return log.contains("VoiceNetworking.GatewayStreamSession", line); }, 5s);
    }

    QObject context;
    testing::ManualClock clock;
    HalfRandom random;
    testing::LogCapture log;
    Peer peer;
    std::optional<QString> token = QStringLiteral("T1");
    // Unset by default, so a refresh yields no token unless the test provides one.
    std::optional<QString> refreshed;
    bool requiresCredential = true;
    int tokenReads = 0;
    QStringList refreshRequests;
    // Declared after the context, clock, random source and peer, so this reference to the session
    // is released before they are destroyed.
    std::shared_ptr<GatewayStreamSession> session;
    QList<State> states;
    QList<ServerFrame> frames;
};

}  // namespace orvelle::speech::gatewaytest
