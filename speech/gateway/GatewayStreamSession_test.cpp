#include "speech/gateway/testsupport/SessionFixture.h"

#include "speech/gateway/BeastStreamSocket.h"

using namespace orvelle;
using namespace orvelle::speech;
using namespace orvelle::speech::gatewaytest;
using orvelle::testing::waitUntil;

namespace {
using SessionTest = SessionFixture;

StreamErrorCode code(const char* raw) { return StreamErrorCode::fromRaw(raw); }
}  // namespace

TEST_F(SessionTest, OpensWithTheBearerAndPublishesFramesAndStates) {
    make();
    session->start();
    session->start();  // a second start while connecting does nothing
    ASSERT_TRUE(connectedAs());
    EXPECT_EQ(states.first(), State::idle());
    EXPECT_EQ(states, (QList<speech::gatewaytest::State>{speech::gatewaytest::State::idle(), speech::gatewaytest::State::connecting(), speech::gatewaytest::State::connected("S1", AudioEncoding::pcm16())}));
    ASSERT_EQ(peer.handshakes().size(), 1);
    const auto h = peer.handshakes().first();
    EXPECT_EQ(h.target, "/v1/stream");
    EXPECT_EQ(h.header("authorization"), "Bearer T1");
    EXPECT_FALSE(h.hasHeader("user-agent"));
    EXPECT_FALSE(h.hasHeader("sec-websocket-protocol"));
    EXPECT_TRUE(logged("opening " + peer.url().toString()));
    EXPECT_TRUE(logged("session S1 encoding pcm16"));
    EXPECT_EQ(session->state(), State::connected("S1", AudioEncoding::pcm16()));

    // Bad input is dropped and the connection stays up.
    peer.sendText("{not json");
    peer.sendBinary("\x01\x02");
    peer.sendText(R"({"type":"hello"})");
    peer.sendText(R"({"type":"partial","utterance_id":"U","text":"hi"})");
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 2; }));  // connected, then the partial
    EXPECT_EQ(frames.last(), (ServerFrame{ServerFrame::Partial{"U", "hi"}}));
    EXPECT_TRUE(logged("unexpected binary frame from gateway"));
    EXPECT_TRUE(logged("undecodable frame: unknown frame type \"hello\""));
    EXPECT_TRUE(log.messages("VoiceNetworking.GatewayStreamSession").filter("undecodable frame: ").size() == 2);
    EXPECT_EQ(states.last(), State::connected("S1", AudioEncoding::pcm16()));

    session->stop();
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::requestedByCaller())));
    EXPECT_TRUE(waitUntil([&] { return peer.clientCloseCode() == 1001; }));
    EXPECT_EQ(peer.acceptedCount(), 1);
}

TEST_F(SessionTest, ARefusedUpgradeFollowsTheStatusPolicy) {
    struct Case {
        int status;
        State expected;
    };
    const Case cases[] = {
        {403, State::closed(StreamCloseReason::upgradeRefused(403))},
        {404, State::closed(StreamCloseReason::upgradeRefused(404))},
        {501, State::closed(StreamCloseReason::upgradeRefused(501))},
        {503, State::reconnecting(1)},
        {429, State::reconnecting(1)},
        {200, State::reconnecting(1)},  // not a refusal: a broken upgrade
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        states.clear();
        peer.enqueueUpgrade(Peer::Upgrade::refuse(c.status));
        make();
        session->start();
        ASSERT_TRUE(reach(c.expected));
        EXPECT_TRUE(logged(QStringLiteral("upgrade refused with status %1").arg(c.status)));
        session->stop();
        ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::requestedByCaller())));
    }
    EXPECT_EQ(peer.upgradeRequestCount(), 6);  // no refusal was retried
}

TEST_F(SessionTest, AConnectionDroppedRightAfterTheUpgradeIsRetriedNotRefused) {
    Peer::Upgrade drop;
    drop.dropAfterAccept = true;
    peer.enqueueUpgrade(drop);
    make();
    session->start();
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
    EXPECT_TRUE(logged("reconnect attempt 1 in 0.250000s"));
    advanceWhenWaiting(250ms);
    ASSERT_TRUE(connectedAs());
    EXPECT_EQ(peer.upgradeRequestCount(), 2);
}

TEST_F(SessionTest, RefreshesTheCredentialOnceOnA401) {
    peer.setDefaultUpgrade([] {
        Peer::Upgrade u;
        u.requiredBearer = "T2";
        return u;
    }());
    refreshed = "T2";
    make();
    session->start();
    ASSERT_TRUE(connectedAs());
    EXPECT_EQ(refreshRequests, QStringList{"T1"});
    ASSERT_EQ(peer.handshakes().size(), 2);
    EXPECT_EQ(peer.handshakes()[1].header("authorization"), "Bearer T2");
    EXPECT_TRUE(logged("stream credential refreshed — reconnecting once"));
    EXPECT_FALSE(states.contains(speech::gatewaytest::State::reconnecting(1)));  // at once, without a reconnect delay

    // The opening restored the refresh: after a drop, the next 401 may refresh again; a second 401 closes.
    peer.setDefaultUpgrade([] {
        Peer::Upgrade u;
        u.requiredBearer = "T3";
        return u;
    }());
    refreshed = "T4";
    peer.dropConnection();
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
    advanceWhenWaiting(250ms, 1);
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::upgradeRefused(401))));
    // The session's own token read gave T1 again; its refresh gave T4, which was refused too.
    EXPECT_EQ(refreshRequests, (QStringList{"T1", "T1"}));
    ASSERT_EQ(peer.handshakes().size(), 4);
    EXPECT_EQ(peer.handshakes()[3].header("authorization"), "Bearer T4");
}

TEST_F(SessionTest, A401WithNothingNewerCloses) {
    peer.enqueueUpgrade(Peer::Upgrade::refuse(401));
    refreshed = "T1";  // the same token
    make();
    session->start();
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::upgradeRefused(401))));
    EXPECT_TRUE(logged("no fresh credential available for the stream"));
    EXPECT_EQ(peer.upgradeRequestCount(), 1);
}

TEST_F(SessionTest, WithoutACredentialNothingIsOpened) {
    token.reset();
    make();
    session->start();
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::upgradeRefused(401))));
    EXPECT_TRUE(logged("no credential for the stream — not connecting"));
    EXPECT_EQ(peer.upgradeRequestCount(), 0);

    // Without a required credential the upgrade goes out with no Authorization header at all.
    requiresCredential = false;
    states.clear();
    make();
    session->start();
    ASSERT_TRUE(connectedAs());
    EXPECT_FALSE(peer.handshakes().last().hasHeader("authorization"));
}

TEST_F(SessionTest, NeverSendsTheCredentialInTheClearToAnotherMachine) {
    auto c = configuration();
    c.url = QUrl("ws://192.0.2.10:9/v1/stream");
    make(c);
    session->start();
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::transportFailure())));
    EXPECT_TRUE(logged("refusing to send the stream credential in the clear to ws://192.0.2.10:9/v1/stream — use wss:// "
                       "(ws:// only to this machine)"));
    EXPECT_EQ(tokenReads, 1);
}

TEST_F(SessionTest, ReconnectsSixTimesWithJitteredBackoffThenGivesUp) {
    peer.setDefaultUpgrade(Peer::Upgrade::refuse(503));
    make();
    session->start();
    const double delays[] = {0.25, 0.5, 1, 2, 4, 8};  // half of 0.5, 1, 2, 4, 8, 16
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(n)));
        EXPECT_TRUE(logged(QStringLiteral("reconnect attempt %1 in %2s").arg(n).arg(delays[n - 1], 0, 'f', 6)));
        advanceWhenWaiting(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(delays[n - 1])));
        ASSERT_TRUE(waitUntil([&] { return peer.upgradeRequestCount() == n + 1; }));
    }
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::transportFailure())));
    QList<speech::gatewaytest::State> reconnecting;
    for (const auto& s : states)
        if (s.kind == State::Kind::reconnecting) reconnecting.append(s);
    EXPECT_EQ(reconnecting.size(), 6);  // each published once
}

TEST_F(SessionTest, WithoutBackoffTheFirstFailureCloses) {
    auto c = configuration();
    c.backoff.reset();
    peer.enqueueUpgrade(Peer::Upgrade::refuse(503));
    make(c);
    session->start();
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::transportFailure())));
}

TEST_F(SessionTest, PingsEveryIntervalAndTreatsAMissingPongAsADeadPeer) {
    make();
    session->start();
    ASSERT_TRUE(connectedAs());
    // The first ping goes out one interval after the opening, not before.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    ASSERT_FALSE(advanceStepwise(44s, [&] { return peer.pingCount() > 0; }));
    ASSERT_TRUE(advanceStepwise(2s, [&] { return peer.pingCount() == 1; }));
    // The pong travels in real time: once it is back the next ping's wait, not the pong's 10 s, is what
    // the session waits on. Moving the clock before that would let the pong's timeout pass on a busy
    // machine.
    const auto pongAnswered = [&] {
        const auto due = clock.nextDue();
        return due && *due - clock.now() > 10s;
    };
    ASSERT_TRUE(waitUntil(pongAnswered));
    // Answered pings keep the connection.
    ASSERT_TRUE(advanceStepwise(60s, [&] { return peer.pingCount() == 2; }));
    ASSERT_TRUE(waitUntil(pongAnswered));
    EXPECT_EQ(session->state(), State::connected("S1", AudioEncoding::pcm16()));

    peer.setReading(false);  // pongs stall once the read in progress has taken the next client message
    sendFromSession(ClientFrame{ClientFrame::Cancel{"U"}});
    ASSERT_TRUE(waitUntil([&] { return peer.textFrames().size() == 1; }));
    const Instant stalled = clock.now();
    ASSERT_TRUE(advanceStepwise(60s, [&] { return session->state().kind != State::Kind::connected; }));
    EXPECT_LE(clock.now() - stalled, 45s + 10s + 1s);  // at most an interval and the pong timeout
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
    EXPECT_TRUE(logged("peer did not answer a ping; treating the socket as dead"));
    peer.setReading(true);
    advanceWhenWaiting(250ms);
    ASSERT_TRUE(connectedAs());
}

TEST_F(SessionTest, FatalErrorFramesCloseOrReconnect) {
    make();
    session->start();
    ASSERT_TRUE(connectedAs());

    peer.sendText(R"({"type":"error","code":"OVERLOADED","message":"busy","fatal":false,"utterance_id":"U"})");
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 2; }));
    EXPECT_TRUE(logged("error OVERLOADED session - fatal false"));
    EXPECT_EQ(session->state().kind, State::Kind::connected);

    peer.drain();  // fatal SERVER_DRAINING
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
    EXPECT_TRUE(logged("error SERVER_DRAINING session S1 fatal true"));
    advanceWhenWaiting(250ms);
    ASSERT_TRUE(connectedAs());

    peer.sendText(R"({"type":"error","code":"RATE_LIMITED","fatal":true})");
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::fatalError(code("RATE_LIMITED")))));
    EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }));
}

TEST_F(SessionTest, ABrokenConnectionReconnectsAndAConnectedFrameResetsTheCount) {
    make();
    session->start();
    ASSERT_TRUE(connectedAs());
    for (int round = 0; round < 2; ++round) {
        peer.dropConnection();
        ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));  // attempt 1 both times
        advanceWhenWaiting(250ms);
        ASSERT_TRUE(connectedAs());
    }
    // An oversized message fails the connection too.
    peer.sendText(QByteArray(R"({"type":"partial","utterance_id":"U","text":")") + QByteArray(2 << 20, 'a') + "\"}");
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
}

TEST_F(SessionTest, AServerThatNeverAnswersTheUpgradeTimesOutAfter15Seconds) {
    Peer::Upgrade silent;
    silent.neverAnswer = true;
    peer.enqueueUpgrade(silent);
    make();
    session->start();
    ASSERT_TRUE(waitUntil([&] { return peer.upgradeRequestCount() == 1; }));
    advanceWhenWaiting(14s);
    EXPECT_EQ(session->state(), State::connecting());
    clock.advance(1s);
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
}

TEST_F(SessionTest, StopCancelsAPendingReconnectAndSendIsRefusedUnlessConnected) {
    peer.setDefaultUpgrade(Peer::Upgrade::refuse(503));
    make();
    session->start();
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
    const auto refused = sendFromSession(ClientFrame{ClientFrame::Stop{"U"}});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(std::holds_alternative<StreamSessionError>(*refused));
    session->stop();
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::requestedByCaller())));
    clock.advance(60s);
    orvelle::testing::spinFor(100ms);
    EXPECT_EQ(peer.upgradeRequestCount(), 1);
    EXPECT_TRUE(peer.textFrames().isEmpty());

    // A later start begins a fresh series.
    peer.setDefaultUpgrade(Peer::Upgrade::accept());
    session->start();
    ASSERT_TRUE(connectedAs());
}

// A session let go right after its stop (as the dictation does after each final) may still hold its open
// connection: it lets go of it before its loop ends.
TEST_F(SessionTest, ASessionDroppedRightAfterItsStopWhileConnectedEndsCleanly) {
    for (int i = 0; i < 20; ++i) {
        states.clear();
        make();
        session->start();
        ASSERT_TRUE(connectedAs());
        session->stop();
        session.reset();
        ASSERT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }));
    }
}

class SecureSessionTest : public SessionFixture {
protected:
    SecureSessionTest() : SessionFixture(Peer::Tls::SelfSigned) {}
};

TEST_F(SecureSessionTest, SpeaksTlsAndRefusesAnUntrustedCertificate) {
    make();
    session->start();
    ASSERT_TRUE(connectedAs());
    EXPECT_EQ(peer.handshakes().last().header("authorization"), "Bearer T1");
    session->stop();
    ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::requestedByCaller())));

    // Trusting only the system's roots, the self-signed peer is refused before any upgrade.
    states.clear();
    make(configuration(), GatewayStreamSession::beastSockets());
    session->start();
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
    EXPECT_EQ(peer.upgradeRequestCount(), 1);
}

// The last owner may let go of a connected session at once, without waiting for its socket to close:
// the socket goes before the loop it belongs to.
TEST_F(SessionTest, ALiveSessionLetGoAtOnceTearsDownCleanly) {
    for (int i = 0; i < 5; ++i) {
        make();
        session->start();
        ASSERT_TRUE(connectedAs());
        session.reset();
        ASSERT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 10s)) << i;
        states.clear();
    }
}

// However a connection of the session ends on our side, the gateway reads a close frame with 1001 and no
// reason, not a TCP connection that just stops.
TEST_F(SessionTest, EveryWayAConnectionEndsSendsGoingAway) {
    // The peer's read in progress takes one more client message before a stall holds what follows.
    auto stallPeer = [this] {
        peer.setReading(false);
        const auto seen = peer.messages().size();
        sendFromSession(ClientFrame{ClientFrame::Cancel{"U"}});
        ASSERT_TRUE(waitUntil([&] { return peer.messages().size() > seen; }));
    };
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"stopped", [this] { session->stop(); }},
        {"stopped and let go at once",
         [this] {
             session->stop();
             session.reset();
         }},
        {"let go without a stop", [this] { session.reset(); }},
        {"closed by a fatal error", [this] { peer.sendText(R"({"type":"error","code":"INTERNAL","fatal":true})"); }},
        {"replaced after a draining error",
         [this] {
             peer.sendText(R"({"type":"error","code":"SERVER_DRAINING","fatal":true})");
             ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
             advanceWhenWaiting(250ms);
             ASSERT_TRUE(connectedAs());
         }},
        {"replaced after a ping went unanswered",
         [this, stallPeer] {
             stallPeer();
             ASSERT_TRUE(advanceStepwise(60s, [&] { return session->state().kind != State::Kind::connected; }));
             peer.setReading(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        make();
        session->start();
        ASSERT_TRUE(connectedAs());
        const int connection = peer.acceptedCount();
        c.end();
        ASSERT_TRUE(waitUntil([&] { return peer.ending(connection).has_value(); }));
        const auto ending = *peer.ending(connection);
        EXPECT_TRUE(ending.closeFrame);
        EXPECT_EQ(ending.code, 1001);
        EXPECT_EQ(ending.reason, "");
        if (session) session->stop();
    }
}

// A gateway that never answers our close holds up the end of the session only for a bounded time.
TEST_F(SessionTest, LettingGoWaitsForTheCloseOnlyUpToItsLimit) {
    // The connection itself would wait a minute for the gateway's answer to its close: only the session's
    // own limit can end the wait sooner.
    make(configuration(), [](boost::asio::any_io_executor executor, gateway::StreamTimers timers) -> std::unique_ptr<GatewayStreamSocket> {
        BeastStreamSocket::Options options;
        options.closeTimeout = std::chrono::minutes(1);
        return std::make_unique<BeastStreamSocket>(std::move(executor), timers, options);
    });
    session->start();
    ASSERT_TRUE(connectedAs());
    peer.setReading(false);
    sendFromSession(ClientFrame{ClientFrame::Cancel{"U"}});  // taken by the peer's read in progress
    ASSERT_TRUE(waitUntil([&] { return peer.messages().size() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    session.reset();
    const auto waited = std::chrono::steady_clock::now() - before;
    // It waited for the close, and gave up at its limit, long before the connection would have: the margin
    // is for a busy machine.
    EXPECT_GE(waited, GatewayStreamSession::closeLimit);
    EXPECT_LT(waited, std::chrono::seconds(30));
    peer.setReading(true);
    EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }));
}
