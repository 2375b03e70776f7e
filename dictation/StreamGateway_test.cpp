/*
 * Runs the stream gateway over real sockets against a loopback peer in the same process, first
 * alone and then beneath the dictation controller. Tests push audio into capture streams they
 * hold, turn the event loop with waitUntil, and then inspect the frames, handshakes and close
 * codes the peer recorded. The clock is manual, while the waits themselves run in real time. Both
 * fixtures tear down their sessions while the context, clock and peer still exist, because the
 * connections use them until they have closed.
 */
#include "dictation/StreamGateway.h"

#include "core/TokenProviding.h"
#include "core/UserDefaults.h"
#include "dictation/Dictation.h"
#include "dictation/testsupport/DictationFakes.h"
#include "speech/gateway/AudioChunkStream.h"
#include "testing/EventLoop.h"
#include "testing/LoopbackGatewayPeer.h"
#include "testing/ManualClock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation;
using orvelle::testing::waitUntil;
using Peer = orvelle::testing::LoopbackGatewayPeer;

namespace {

// Answers at once with the same token for a first request and a refresh, so the handshake header
// can be checked as an exact string.
struct FixedToken final : TokenProviding {
    Async<TokenResult> token() override { return Async<TokenResult>::ready(QStringLiteral("T1")); }
    Async<TokenResult> refresh(const QString&) override { return Async<TokenResult>::ready(QStringLiteral("T1")); }
};

// The gateway adapter against the loopback gateway, fed from capture chunk streams the test pushes into.
struct StreamGatewayTest : ::testing::Test {
    // The context, clock and peer are declared before the gateway and session, so they are
    // destroyed after them; the gateway holds a pointer or reference to the first two.
    QObject context;
    orvelle::testing::ManualClock clock;
    Peer peer;
    QList<speech::ChunkStream::Ptr> captures;
    std::shared_ptr<StreamGateway> gateway = std::make_shared<StreamGateway>(StreamGateway::Parts{
        .url = [this] { return std::optional(peer.url()); },
        .tokens = std::make_shared<FixedToken>(),
        .clock = clock,
        .context = &context,
        .sockets = speech::GatewayStreamSession::beastSockets(),
        .engineChunks =
            [this](const std::shared_ptr<CaptureEnginePort>&) {
                // The capture stream is made only when the transcriber opens its source, not when
                // the transcriber is made. Tests therefore wait for captures to hold one entry
                // before they push audio.
                return gatewayChunkSource(
                    [this](const TranscriptionConfig&) {
                        captures.append(speech::ChunkStream::create());
                        return captures.last();
                    },
                    &context);
            },
    });
    std::shared_ptr<GatewaySessionPort> session;
    QList<SessionState> states;

    void connect() {
        session = gateway->makeSession();
        ASSERT_TRUE(session);
        // Subscribed before start, so the changes that start causes are collected from the first
        // one.
        session->states()->consume(&context, [this](SessionState s) { states.append(s); });
        session->start();
        // Looks at the latest state and not at any earlier one, so a connection that has since
        // dropped does not count as connected.
        ASSERT_TRUE(waitUntil([&] { return !states.isEmpty() && states.last().kind == SessionState::Kind::connected; }));
    }
    ~StreamGatewayTest() override {
        if (session) {
            // Stopping only begins the close. The wait turns the event loop until the peer has no
            // open connection, for at most two seconds, before the members go.
            session->stop();
            waitUntil([&] { return peer.openConnections() == 0; }, std::chrono::seconds(2));
        }
    }
    QStringList peerFrameTypes() const {
        QStringList types;
        // Binary messages carry no type field, so they are listed as "audio"; the others give the
        // type from their JSON. The list thus shows how control frames and audio were interleaved.
        for (const auto& m : peer.messages()) types.append(m.binary ? QStringLiteral("audio") : m.json().value("type").toString());
        return types;
    }
};

TEST_F(StreamGatewayTest, AnUtteranceOfCaptureChunksGivesThePeersFinalText) {
    peer.respondLikeAGateway("Hello world.");
    connect();
    EXPECT_EQ(peer.handshakes().first().header("authorization"), "Bearer T1");

    // The engine may be null because the fixture's chunk source ignores it.
    auto transcriber = gateway->makeTranscriber(session, nullptr);
    ASSERT_TRUE(transcriber);
    QList<TranscriptEvent> events;
    bool finished = false;
    transcriber->stream(TranscriptionConfig{})->consume(&context, [&](TranscriptEvent e) { events.append(e); },
                                                       [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return captures.size() == 1; }));
    // Two chunks of different size and content show that each goes out as its own frame, neither
    // merged, split nor reordered.
    captures[0]->yield(QByteArray(3200, 'a'));
    captures[0]->yield(QByteArray(1000, 'b'));
    captures[0]->finish();

    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(std::get<FinalTranscript>(events[0]).text, "Hello world.");
    EXPECT_EQ(peerFrameTypes(), (QStringList{"start", "audio", "audio", "stop"}));
    const auto messages = peer.messages();
    // Message 0 is the start frame, so the two chunks are messages 1 and 2.
    EXPECT_EQ(messages[1].bytes, QByteArray(3200, 'a'));
    EXPECT_EQ(messages[2].bytes, QByteArray(1000, 'b'));
    const QString id = peer.textFrames().first().value("utterance_id").toString();
    // The pattern admits upper-case hexadecimal digits only, in groups of 8, 4, 4, 4 and 12.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch()) << id.toStdString();
}

TEST_F(StreamGatewayTest, ACaptureErrorEndsTheUtteranceWithCancelAfterItsChunks) {
    peer.respondLikeAGateway();
    connect();
    auto transcriber = gateway->makeTranscriber(session, nullptr);
    bool finished = false;
    transcriber->stream(TranscriptionConfig{})->consume(&context, [](TranscriptEvent) {}, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return captures.size() == 1; }));
    // The start frame must have reached the peer before the capture fails, so that there is an
    // utterance under way to cancel.
    ASSERT_TRUE(waitUntil([&] { return peer.textFrames().size() == 1; }));
    captures[0]->yield(QByteArray(3200, 'a'));
    // The error travels as an item of the stream behind the chunk, so the chunk is still sent
    // first. The finish that follows must not add a stop frame after the cancel.
    captures[0]->yield(std::unexpected(speech::CaptureError::engineStartFailed(QStringLiteral("gone"))));
    captures[0]->finish();
    ASSERT_TRUE(waitUntil([&] { return peerFrameTypes().contains("cancel"); }));
    EXPECT_EQ(peerFrameTypes(), (QStringList{"start", "audio", "cancel"}));
}

TEST_F(StreamGatewayTest, TextRequestsAnswerTheTranslationOrTheTransportError) {
    connect();
    std::optional<std::variant<QString, TransportError>> result;
    auto ask = [&] {
        // Cleared before each request; otherwise the second wait would end at once on the first
        // answer.
        result.reset();
        gateway->requestText(session, "Good morning.", "de", {{"en", "uk"}}, QStringLiteral("Editor"),
                             std::chrono::seconds(20), [&](std::variant<QString, TransportError> r) { result = r; });
    };
    peer.respondLikeAGateway("Guten Morgen.");
    ask();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(std::get<QString>(*result), "Guten Morgen.");
    // The request's text, target language and application all travel in its one start frame, and
    // no audio frame is needed.
    const auto start = peer.textFrames().last();
    EXPECT_EQ(start.value("selection").toString(), "Good morning.");
    EXPECT_EQ(start.value("translate_to").toString(), "de");
    EXPECT_EQ(start.value("app").toString(), "Editor");

    // Replaces the responder that gave the translation. The reply repeats the utterance_id of the
    // message it answers, which ties the error to this request.
    peer.setResponder([](const Peer::Message& m) -> QList<QByteArray> {
        return {R"({"type":"error","code":"OVERLOADED","utterance_id":")" + m.json().value("utterance_id").toString().toUtf8() + R"("})"};
    });
    ask();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(std::get<TransportError>(*result), TransportError::overloaded());
}

// The dictation controller over the stream gateway and the loopback gateway; its other neighbours are
// small fakes.
struct DictationOverTheStream : ::testing::Test {
    QObject context;
    orvelle::testing::ManualClock clock;
    Peer peer;
    InMemoryUserDefaults defaults;
    QList<speech::ChunkStream::Ptr> captures;  // one per utterance, made on this thread
    std::shared_ptr<StreamGateway> gateway = std::make_shared<StreamGateway>(StreamGateway::Parts{
        .url = [this] { return std::optional(peer.url()); },
        .tokens = std::make_shared<FixedToken>(),
        .clock = clock,
        .context = &context,
        .sockets = speech::GatewayStreamSession::beastSockets(),
        .engineChunks =
            [this](const std::shared_ptr<CaptureEnginePort>&) {
                // Made as soon as the gateway asks for the engine's chunks, unlike in the fixture
                // above, and captured by the source. The list is therefore changed on the test's
                // thread, whichever thread opens the source.
                auto capture = speech::ChunkStream::create();
                captures.append(capture);
                return gatewayChunkSource([capture](const TranscriptionConfig&) { return capture; }, &context);
            },
    });
    std::shared_ptr<fakes::FakeApp> app = std::make_shared<fakes::FakeApp>();
    std::unique_ptr<Dictation> controller = std::make_unique<Dictation>(
        Dictation::Ports{std::make_shared<fakes::FakeAudio>(), gateway, std::make_shared<fakes::FakeDesktop>(), app},
        defaults, clock);

    DictationOverTheStream() {
        // The members are built before this body runs, so the controller already exists here; the
        // setting is in place before a test calls begin.
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        peer.respondLikeAGateway("Hello world.");
    }
    // The sessions' threads settle while the clock and the context they use still exist.
    ~DictationOverTheStream() override {
        if (controller) controller->shutdown();
        // The controller holds its own pointer to the gateway, so it has to go first for the reset
        // below to release the gateway.
        controller.reset();
        gateway.reset();
        waitUntil([&] { return peer.openConnections() == 0; }, std::chrono::seconds(2));
        orvelle::testing::spinFor(std::chrono::milliseconds(100));
    }

    // Begins an utterance and waits until the gateway has its start.
    void speak() {
        controller->begin();
        ASSERT_TRUE(waitUntil([&] { return !peer.textFrames().isEmpty(); }));
        // Expects an empty list beforehand: a capture left over from an earlier utterance would
        // make this two.
        ASSERT_EQ(captures.size(), 1);
        captures[0]->yield(QByteArray(3200, 'a'));
    }
};

// However the controller lets go of its session, the gateway reads a close with 1001: after a final and
// at sign-out, without waiting on the event loop (the application's end has none left to run anything).
TEST_F(DictationOverTheStream, EveryWayTheControllerEndsASessionSendsGoingAway) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // Both cases run in order on the same controller and peer, so each one must leave the
    // controller able to begin again.
    const Case cases[] = {
        {"a final was delivered",
         [this] {
             captures.last()->finish();
             controller->endUtterance(1.0);
             // An idle phase alone is not enough: the session must also have been let go, since
             // its closing is what the loop checks next.
             ASSERT_TRUE(waitUntil([&] { return controller->phase() == DictationPhase::idle() && !controller->hasSession(); }));
         }},
        {"signed out",
         [this] {
             // Nothing here turns the event loop, so the close frame has to leave through the
             // session's own work.
             controller->endUtterance(std::nullopt);
             controller->shutdown();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        speak();
        // Taken before the session ends, so the checks below look at the connection this case used
        // and not at an earlier one.
        const int connection = peer.acceptedCount();
        c.end();
        // Without the event loop: nothing may depend on it once the application is ending.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!peer.ending(connection) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(peer.ending(connection).has_value());
        EXPECT_TRUE(peer.ending(connection)->closeFrame);
        // 1001 is the WebSocket close code for "going away".
        EXPECT_EQ(peer.ending(connection)->code, 1001);
        // Empties the list so that the next round's speak finds exactly one capture.
        captures.clear();
        // After the signed-out case this is a second shutdown, and the fixture's destructor makes
        // one more, so repeated calls have to work.
        if (controller) controller->shutdown();
    }
}

// A fatal INTERNAL error closes the session before its frame reaches the utterance: the strip shows the
// closure's sentence, not the server's own words.
TEST_F(DictationOverTheStream, AFatalInternalErrorShowsTheClosuresSentence) {
    speak();
    // The message text is distinctive, so it would stand out if the server's words reached the
    // phase.
    peer.sendText(R"({"type":"error","code":"INTERNAL","message":"the backend fell over","fatal":true})");
    ASSERT_TRUE(waitUntil([&] { return controller->phase().is(DictationPhase::Kind::failed); }));
    EXPECT_EQ(controller->phase(), DictationPhase::failed(QStringLiteral("The dictation service had a problem. Try again in a moment.")));
    orvelle::testing::spinFor(std::chrono::milliseconds(50));  // nothing later replaces it
    EXPECT_EQ(controller->phase(), DictationPhase::failed(QStringLiteral("The dictation service had a problem. Try again in a moment.")));
}

TEST(StreamGateway, NoSessionWithoutAnAddressAndTheStreamSettings) {
    QObject context;
    orvelle::testing::ManualClock clock;
    // The token provider is given and the address function exists but returns nothing, so the null
    // session comes from the address alone. Sockets and engine chunks are left to the
    // constructor's defaults.
    StreamGateway gateway(StreamGateway::Parts{.url = [] { return std::optional<QUrl>(); },
                                               .tokens = std::make_shared<FixedToken>(),
                                               .clock = clock,
                                               .context = &context});
    EXPECT_EQ(gateway.makeSession(), nullptr);
    // The address is only stored in the configuration; nothing connects to it.
    const auto c = StreamGateway::configuration(QUrl("wss://gateway.invalid/v1/stream"));
    EXPECT_EQ(c.pingInterval, 45);
    EXPECT_EQ(c.pingTimeout, 10);
    EXPECT_EQ(c.backoff, (speech::StreamBackoff{0.5, 30, 2}));
    EXPECT_EQ(c.maxReconnectAttempts, 6);
}

}  // namespace
