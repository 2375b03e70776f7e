/*
 * Drives the transcriber through a real session against a scripted peer, and checks both the
 * frames the peer receives and the events the consumer gets. The fixture's connect() brings the
 * session up, transcriber() hands out utterances named U1, U2 and so on, and listen() collects
 * their events. The transcriber opens its audio streams on the session's thread, so tests wait
 * until a stream or a frame has shown up before they push audio or judge the result. Time is
 * advanced by hand where a timeout or a reconnect is due.
 */
#include "speech/gateway/GatewayStreamTranscriber.h"
#include "speech/gateway/testsupport/SessionFixture.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <mutex>

using namespace orvelle;
using namespace orvelle::speech;
using namespace orvelle::speech::gatewaytest;
using orvelle::testing::waitUntil;

namespace {

// A different fill letter for each chunk lets a test tell the order and origin of audio by
// comparing bytes.
QByteArray chunk(char fill, int size = 3200) { return QByteArray(size, fill); }

// The audio streams the transcriber opens on the session's thread, as the test reads them on its own.
class OpenedStreams {
public:
    using Stream = std::shared_ptr<PushedAudioChunks>;
    // Called from the audio source, on the session's thread, while the other methods serve the
    // test's thread; hence the lock in each.
    void append(Stream s) {
        std::lock_guard lock(mutex_);
        streams_.append(std::move(s));
    }
    qsizetype size() const {
        std::lock_guard lock(mutex_);
        return streams_.size();
    }
    // An index out of range yields null instead of asserting, so first() on an empty list is null
    // as well.
    Stream operator[](qsizetype i) const {
        std::lock_guard lock(mutex_);
        return streams_.value(i);
    }
    Stream first() const { return (*this)[0]; }
    Stream last() const {
        std::lock_guard lock(mutex_);
        return streams_.isEmpty() ? nullptr : streams_.last();
    }

private:
    mutable std::mutex mutex_;
    QList<Stream> streams_;
};

class TranscriberTest : public SessionFixture {
protected:
    void connect() {
        make();
        session->start();
        ASSERT_TRUE(connectedAs());
    }

    // A transcriber whose utterances read the chunk streams the test pushes into.
    std::unique_ptr<GatewayStreamTranscriber> transcriber(std::shared_ptr<RetainedAudio> retained = nullptr) {
        // The 10 is the connect timeout in seconds, which the tests without a connection advance
        // the clock by. Ids come from a counter in the fixture, so a second transcriber in the
        // same test continues the numbering.
        return std::make_unique<GatewayStreamTranscriber>(
            session,
            [this](const TranscriptionConfig&) {
                auto audio = std::make_shared<PushedAudioChunks>();
                audioStreams.append(audio);
                return audio;
            },
            [this] { return QStringLiteral("U%1").arg(++ids); }, 10, std::move(retained));
    }

    void listen(const TranscriptEventStream::Ptr& stream) {
        // Events arrive on the thread of context, so the list and the flag need no lock.
        stream->consume(&context, [this](TranscriptEvent e) { events.append(e); }, [this] { finished = true; });
    }

    // Looks at text frames only and polls until the wait gives up, so a false result means the
    // frame did not come in time.
    bool peerGot(const QString& type, const QString& id = "U1") {
        return waitUntil([&] {
            for (const auto& f : peer.textFrames())
                if (f.value("type").toString() == type && f.value("utterance_id").toString() == id) return true;
            return false;
        });
    }
    // Text and audio in one list, in the order received, which is what the ordering checks
    // compare.
    QStringList frameTypes() const {
        QStringList types;
        for (const auto& m : peer.messages()) types.append(m.binary ? QStringLiteral("audio") : m.json().value("type").toString());
        return types;
    }
    void send(const QByteArray& frame) { peer.sendText(frame); }

    // Incremented before use: after a reset to 0 the next utterance is U1.
    int ids = 0;
    OpenedStreams audioStreams;
    QList<TranscriptEvent> events;
    bool finished = false;
};

TEST_F(TranscriberTest, HoldsAudioUntilReadyThenStreamsItAndEndsWithStop) {
    connect();
    auto t = transcriber();
    TranscriptionConfig config;
    config.targetApp = "Text Editor";
    config.languageHint = LanguageTag("en");
    config.languages = {"en", "pt"};
    config.languageStyles = {{"en", "us"}, {"pt", "br"}};
    config.targetLanguage = LanguageTag("de");
    config.mode = UtteranceMode::translate;
    listen(t->stream(config));

    // The frame is expected whole, so a field too many fails as well; no selection was configured
    // and none may appear.
    ASSERT_TRUE(peerGot("start"));
    EXPECT_EQ(peer.textFrames().first(),
              (QJsonObject{{"type", "start"}, {"utterance_id", "U1"}, {"app", "Text Editor"}, {"lang", "en"},
                           {"mode", "translate"}, {"languages", QJsonArray{"en", "pt"}},
                           {"language_styles", QJsonObject{{"en", "us"}, {"pt", "br"}}}, {"translate_to", "de"}}));
    // The stream is already open once the start has arrived, because capture begins before the
    // wait for the connection.
    ASSERT_EQ(audioStreams.size(), 1);
    auto audio = audioStreams.first();
    audio->push(chunk('a'));
    audio->push(chunk('b'));
    // The absence of audio cannot be waited for, so the test gives the session 50 ms in which a
    // premature send would show.
    orvelle::testing::spinFor(50ms);
    EXPECT_EQ(peer.binaryCount(), 0);  // nothing before ready

    send(R"({"type":"ready","utterance_id":"U1"})");
    ASSERT_TRUE(waitUntil([&] { return peer.binaryCount() == 2; }));
    audio->push(chunk('c', 1000));  // the shorter last chunk
    audio->finish();
    ASSERT_TRUE(peerGot("stop"));
    // finish() comes right behind the third chunk, yet the stop has to stay behind it on the wire.
    EXPECT_EQ(frameTypes(), (QStringList{"start", "audio", "audio", "audio", "stop"}));
    const auto messages = peer.messages();
    EXPECT_EQ(messages[1].bytes, chunk('a'));
    EXPECT_EQ(messages[2].bytes, chunk('b'));
    EXPECT_EQ(messages[3].bytes, chunk('c', 1000));

    send(R"({"type":"partial","utterance_id":"U1","text":"Hallo"})");
    // The frames for U9 must leave no trace: no event, and no number either, so "Hallo Welt" is
    // partial 2 and not 3.
    send(R"({"type":"partial","utterance_id":"U9","text":"other"})");
    send(R"({"type":"partial","utterance_id":"U1","text":"Hallo Welt"})");
    send(R"({"type":"cleaned","utterance_id":"U9","text":"not mine"})");
    send(R"({"type":"cleaned","utterance_id":"U1","text":"Hallo Welt.","ms":7,"personalized":true,"translated_to":"de","original":"Hello world."})");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // Two partials and one final; the U9 answer, which arrived first, did not end the stream.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(std::get<PartialTranscript>(events[0]), (PartialTranscript{"Hallo", 1}));
    EXPECT_EQ(std::get<PartialTranscript>(events[1]), (PartialTranscript{"Hallo Welt", 2}));
    EXPECT_EQ(std::get<FinalTranscript>(events[2]),
              FinalTranscript("Hallo Welt.", LanguageTag::undetermined(), LanguageTag("de"), QString("Hello world."), false));
    // A language missing from the frame is logged as a dash and reported as undetermined.
    EXPECT_TRUE(log.contains("VoiceNetworking.GatewayStreamTranscriber",
                             "utterance U1 cleaned in 7ms personalized true degraded false language - translated de"));
}

TEST_F(TranscriberTest, OptimiseSendsNoTargetLanguageAndADegradedAnswerFlagsTheCleanup) {
    connect();
    peer.respondLikeAGateway();
    auto t = transcriber();
    TranscriptionConfig config;
    config.mode = UtteranceMode::optimise;
    config.selection = "teh text";
    // Set on purpose: in optimise mode it must not reach the frame as translate_to.
    config.targetLanguage = LanguageTag("de");
    listen(t->stream(config));
    ASSERT_TRUE(peerGot("start"));
    // The app field is present though empty, while lang and translate_to are left out.
    EXPECT_EQ(peer.textFrames().first(), (QJsonObject{{"type", "start"}, {"utterance_id", "U1"}, {"app", ""},
                                                      {"mode", "optimise"}, {"selection", "teh text"}}));
    // An audio source that yields nothing still ends with a stop once the server is ready.
    audioStreams.first()->finish();
    ASSERT_TRUE(peerGot("stop"));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(std::get<FinalTranscript>(events[0]).language, LanguageTag("en"));

    events.clear();
    finished = false;
    // Replaces the scripted replies for the second utterance: ready on start, then a degraded
    // answer without a language on stop.
    peer.setResponder([](const Peer::Message& m) -> QList<QByteArray> {
        if (m.json().value("type") == "stop")
            return {R"({"type":"cleaned","utterance_id":"U2","text":"raw text","degraded":true})"};
        if (m.json().value("type") == "start") return {R"({"type":"ready","utterance_id":"U2"})"};
        return {};
    });
    listen(t->stream({}));
    // stream() returns before the session's thread has opened the audio, so the second stream has
    // to be waited for.
    ASSERT_TRUE(waitUntil([&] { return audioStreams.size() == 2; }));
    audioStreams[1]->finish();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // A degraded answer still delivers its text as a final transcript, with the flag raised.
    EXPECT_TRUE(std::get<FinalTranscript>(events.last()).cleanupFailed);
    EXPECT_EQ(std::get<FinalTranscript>(events.last()).language, LanguageTag::undetermined());
}

TEST_F(TranscriberTest, ErrorFramesEndOnlyTheirOwnUtterance) {
    connect();
    peer.respondLikeAGateway();
    auto t = transcriber();
    listen(t->stream({}));
    ASSERT_TRUE(peerGot("start"));
    // The first error names another utterance and is skipped; the second names none and therefore
    // ends U1.
    send(R"({"type":"error","code":"BAD_REQUEST","message":"not yours","utterance_id":"U7"})");
    send(R"({"type":"error","code":"RATE_LIMITED","message":"slow down"})");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // Exactly one event shows that the error for U7 reported nothing.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(std::get<TransportError>(events[0]), TransportError::rateLimited("slow down"));
    // The utterance is over, so its audio source is let go and the server is told.
    ASSERT_TRUE(peerGot("stop"));
    // No further wait is needed: the stop goes out only after the collector ended, and the audio
    // is cancelled just before that.
    EXPECT_TRUE(audioStreams.first()->isCancelled());
}

TEST_F(TranscriberTest, AnUtteranceEndedBeforeReadyStillClosesOnTheServer) {
    connect();  // the peer never says ready
    auto t = transcriber();
    listen(t->stream({}));
    ASSERT_TRUE(peerGot("start"));
    // Held in the buffer, as no ready comes; it must be dropped rather than sent when the error
    // ends the utterance.
    audioStreams.first()->push(chunk('a'));
    send(R"({"type":"error","code":"STT_LOST","utterance_id":"U1"})");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(std::get<TransportError>(events.last()), TransportError::speechServiceLost());
    ASSERT_TRUE(peerGot("stop"));  // the parked pump was woken: no task is left waiting
    EXPECT_EQ(peer.binaryCount(), 0);

    // A consumer that stops listening ends the utterance the same way.
    finished = false;
    auto stream = t->stream({});
    listen(stream);
    ASSERT_TRUE(peerGot("start", "U2"));
    // The consumer's cancel is not a failed capture, so the server hears stop and not cancel.
    stream->cancel();
    ASSERT_TRUE(peerGot("stop", "U2"));
}

TEST_F(TranscriberTest, AFailedCaptureSendsItsAudioThenCancel) {
    connect();
    peer.respondLikeAGateway();
    auto t = transcriber();
    listen(t->stream({}));
    ASSERT_TRUE(peerGot("start"));
    audioStreams.first()->push(chunk('a'));
    audioStreams.first()->push(chunk('b'));
    // The true marks the capture as failed. Both chunks still go out first, since the closing
    // frame waits for the pump.
    audioStreams.first()->finish(true);
    ASSERT_TRUE(peerGot("cancel"));
    EXPECT_EQ(frameTypes(), (QStringList{"start", "audio", "audio", "cancel"}));
}

TEST_F(TranscriberTest, WithoutAConnectedSessionTheUtteranceFailsAndItsAudioIsDiscardedOrRetained) {
    struct Case {
        int status;
        TransportError expected;
    };
    // Both refusals close the session, but only 401 asks for a new sign-in; 403 counts as a failed
    // connection.
    for (const Case& c : {Case{401, TransportError::tokenExpired()}, Case{403, TransportError::connectionFailed()}}) {
        SCOPED_TRACE(c.status);
        peer.enqueueUpgrade(Peer::Upgrade::refuse(c.status));
        refreshed.reset();
        make();
        session->start();
        // The session is closed before the utterance begins, so the wait must pick up a state
        // reached earlier.
        ASSERT_TRUE(reach(speech::gatewaytest::State::closed(StreamCloseReason::upgradeRefused(c.status))));
        events.clear();
        finished = false;
        // Restarts the numbering so that both rounds log U1.
        ids = 0;
        auto t = transcriber();
        listen(t->stream({}));
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(std::get<TransportError>(events[0]), c.expected);
        EXPECT_TRUE(log.contains("VoiceNetworking.GatewayStreamTranscriber",
                                 QStringLiteral("no connected session (closed(upgradeRefused(%1))) — utterance U1 abandoned").arg(c.status)));
    }

    // A session that never connects: the wait ends after the connect timeout; the audio is dropped.
    make();  // not started
    events.clear();
    finished = false;
    ids = 0;
    auto t = transcriber();
    listen(t->stream({}));
    // The third stream: each refused round above opened one too, as capture does not wait for the
    // connection.
    ASSERT_TRUE(waitUntil([&] { return audioStreams.size() == 3; }));
    // Five chunks of 3200 bytes make the 16000 in the log line below.
    for (char c : {'a', 'b', 'c', 'd', 'e'}) audioStreams.last()->push(chunk(c));
    // Exactly the connect timeout, passed on the test's clock once the timer is waiting.
    advanceWhenWaiting(10s);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(std::get<TransportError>(events.last()), TransportError::connectionFailed());
    EXPECT_TRUE(log.contains("VoiceNetworking.GatewayStreamTranscriber", "no connected session (timedOut) — utterance U1 abandoned"));
    EXPECT_TRUE(log.contains("VoiceNetworking.GatewayStreamTranscriber",
                             "discarding 16000 bytes of unsent audio — no retention configured"));

    // With a store, the unsent audio is kept under the utterance's id.
    auto store = std::make_shared<RetainedAudio>(60s, clock);
    // Same counter as before, so this utterance is U2, the id the store must show.
    auto keeping = transcriber(store);
    finished = false;
    listen(keeping->stream({}));
    ASSERT_TRUE(waitUntil([&] { return audioStreams.size() == 4; }));
    audioStreams.last()->push(chunk('x'));
    audioStreams.last()->push(chunk('y'));
    // Lets both chunks hop to the session's thread before the timeout; arriving after the
    // collector ended, they would be dropped and not retained.
    orvelle::testing::spinFor(20ms);
    advanceWhenWaiting(10s);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(store->heldUtterance(), (RetainedAudio::Held{"U2", {chunk('x'), chunk('y')}}));
    EXPECT_TRUE(log.contains("VoiceNetworking.GatewayStreamTranscriber", "retained 2 unsent chunks from U2"));
    // Without a connection not even a start frame may have been sent.
    EXPECT_EQ(peer.textFrames().size(), 0);
}

TEST_F(TranscriberTest, TextRequestsAnswerWithTheTranslationOrATypedFailure) {
    connect();
    auto t = transcriber();
    // The outer optional tells whether an answer has come at all, the inner expected whether it is
    // a translation or an error.
    std::optional<std::expected<FinalTranscript, TransportError>> result;
    auto ask = [&](const QString& text) {
        // Cleared before each request, so that a wait cannot be satisfied by the previous answer.
        result.reset();
        t->requestText(text, LanguageTag("de"), {{"en", "uk"}}, std::nullopt, 20).then(&context, [&](auto r) { result = r; });
    };

    peer.respondLikeAGateway("Guten Morgen.");
    ask("Good morning.");
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, FinalTranscript("Guten Morgen.", LanguageTag("en"), LanguageTag("de"), std::nullopt, false));
    // A text request puts the text in selection and sends neither lang nor languages.
    EXPECT_EQ(peer.textFrames().last(), (QJsonObject{{"type", "start"}, {"utterance_id", "U1"}, {"app", ""}, {"mode", "translate"},
                                                     {"selection", "Good morning."}, {"language_styles", QJsonObject{{"en", "uk"}}},
                                                     {"translate_to", "de"}}));

    // An answer without a target language, or with no text, is the server's failure.
    peer.setResponder([](const Peer::Message& m) -> QList<QByteArray> {
        return {R"({"type":"cleaned","utterance_id":")" + m.json().value("utterance_id").toString().toUtf8() + R"(","text":"x"})"};
    });
    ask("Hello");
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // An answer did arrive, so the failure must not look like a lost connection.
    EXPECT_EQ(result->error().kind(), TransportError::Kind::serverError);

    peer.setResponder([](const Peer::Message& m) -> QList<QByteArray> {
        return {R"({"type":"error","code":"OVERLOADED","utterance_id":")" + m.json().value("utterance_id").toString().toUtf8() + R"("})"};
    });
    ask("Hello");
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error(), TransportError::overloaded());

    // A server that never answers: the request gives up after its timeout.
    peer.setResponder({});
    ask("Hello");
    // The fourth ask() in this test, hence U4. Time moves only after its start was seen, so the
    // connection wait is already over.
    ASSERT_TRUE(peerGot("start", "U4"));
    // A second at a time: on a busy machine the request's timer may register after the session's own.
    ASSERT_TRUE(advanceStepwise(25s, [&] { return result.has_value(); }));
    EXPECT_EQ(result->error(), TransportError::connectionFailed());
    EXPECT_EQ(peer.binaryCount(), 0);
}

// On every connection, each audio message follows the start of an utterance that has not ended there.
::testing::AssertionResult audioFollowsItsStart(const QList<speech::gatewaytest::Peer::Message>& messages) {
    // Counts per connection, so an utterance cut off by a disconnect stays open on the old one
    // without excusing audio on the new one. For start, audio, stop the count goes 1, 1, 0.
    QMap<int, int> open;  // connection -> utterances started and not yet stopped or cancelled on it
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i];
        if (m.binary) {
            // Zero means that nothing has started here, or that everything started here has ended
            // already.
            if (open.value(m.connection) == 0)
                return ::testing::AssertionFailure() << "message " << i << " on connection " << m.connection
                                                     << " is audio before any start there";
            continue;
        }
        const QString type = m.json().value("type").toString();
        if (type == "start") ++open[m.connection];
        if (type == "stop" || type == "cancel") --open[m.connection];
        // Below zero, a stop or cancel has come without a start on this connection, as when the
        // end of an utterance follows it across a reconnect.
        if (open.value(m.connection) < 0)
            return ::testing::AssertionFailure() << "message " << i << " ends an utterance never started on connection "
                                                 << m.connection;
    }
    return ::testing::AssertionSuccess();
}

// The gateway drops the connection in the middle of an utterance and the session reconnects: the rest of
// that utterance goes nowhere (the new connection never heard its start), while the next one works there.
TEST_F(TranscriberTest, AnUtterancesAudioNeverFollowsItOntoANewConnection) {
    connect();
    peer.respondLikeAGateway();
    auto t = transcriber();
    listen(t->stream({}));
    ASSERT_TRUE(peerGot("start"));
    auto audio = audioStreams.first();
    for (char c : {'a', 'b', 'c', 'd', 'e'}) audio->push(chunk(c));
    // All five chunks must be through before the close, so that everything pushed later belongs to
    // the time after the reconnect.
    ASSERT_TRUE(waitUntil([&] { return peer.binaryCount() == 5; }));
    peer.close(1011);
    ASSERT_TRUE(reach(speech::gatewaytest::State::reconnecting(1)));
    advanceWhenWaiting(250ms);  // the half of 0.5 s the fixed random source draws
    ASSERT_TRUE(connectedAs());

    // The session is connected again here, so these chunks could be sent; only the connection id
    // stored with the start holds them back.
    for (int i = 0; i < 24; ++i) audio->push(chunk('f'));
    audio->finish();
    // Matches the fixed beginning of the message, as the kind of error follows it.
    auto logged = [&](const QString& start) {
        return waitUntil([&] { return !log.messages("VoiceNetworking.GatewayStreamTranscriber").filter(start).isEmpty(); });
    };
    // Two separate refusals: the pump's first chunk, then the stop that ending() tries to send.
    EXPECT_TRUE(logged("audio send failed for U1: "));
    EXPECT_TRUE(logged("could not end utterance U1: "));

    listen(t->stream({}));
    ASSERT_TRUE(waitUntil([&] { return audioStreams.size() == 2; }));
    ASSERT_TRUE(peerGot("start", "U2"));
    audioStreams[1]->push(chunk('g'));
    audioStreams[1]->finish();
    ASSERT_TRUE(peerGot("stop", "U2"));
    // Both utterances report into the same list, so the last event is the one to look at.
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty() && std::holds_alternative<FinalTranscript>(events.last()); }));

    const auto messages = peer.messages();
    EXPECT_TRUE(audioFollowsItsStart(messages));
    QStringList second;
    for (const auto& m : peer.messagesOn(2)) second.append(m.binary ? QStringLiteral("audio") : m.json().value("type").toString());
    // The second connection carries U2 alone: one start, its single chunk and the stop, with
    // nothing left over from U1.
    EXPECT_EQ(second, (QStringList{"start", "audio", "stop"}));
}

TEST(GatewayStreamTranscriberIDs, AreUpperCaseUUIDs) {
    const QString id = GatewayStreamTranscriber::freshUtteranceID();
    // Upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12; a lower-case letter or
    // surrounding braces would not match.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(id, GatewayStreamTranscriber::freshUtteranceID());
}

}  // namespace
