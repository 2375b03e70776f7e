/*
 * Pins the JSON exchanged with the gateway, along with the reconnect delays and close codes.
 * Client frames are encoded and parsed back into an object before comparing, so key order and
 * spacing do not count. Server frames go the other way: literal JSON is decoded and compared with
 * a built value, malformed input is checked for the sort of failure it gives, and a round trip
 * ties encode to decode.
 */
#include "speech/gateway/AudioEncoding.h"
#include "speech/gateway/ClientFrame.h"
#include "speech/gateway/ServerFrame.h"
#include "speech/gateway/StreamBackoff.h"
#include "speech/gateway/StreamCloseCode.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::speech;

namespace {

// Text that does not parse gives an empty object, so broken output shows up as a failed
// comparison.
QJsonObject parsed(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// Sets a selection whatever the mode, so the dictate case can prove that it is left out.
ClientFrame start(UtteranceMode mode) {
    ClientFrame::Start s;
    s.utteranceID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    s.mode = mode;
    s.selection = "some text";
    return ClientFrame{s};
}

std::expected<ServerFrame, FrameDecodingError> decode(const char* text) { return ServerFrame::decode(text); }

}  // namespace

TEST(ClientFrame, StartWritesOnlyWhatItsModeAndValuesCall) {
    const QString id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // Dictate: neither mode nor selection, even with a selection set; "app" always, "" when unknown.
    EXPECT_EQ(parsed(start(UtteranceMode::dictate).encode()),
              (QJsonObject{{"type", "start"}, {"utterance_id", id}, {"app", ""}}));

    // No selection is set, so the mode appears but no selection key, not even an empty one.
    ClientFrame::Start optimise;
    optimise.utteranceID = id;
    optimise.mode = UtteranceMode::optimise;
    EXPECT_EQ(parsed(ClientFrame{optimise}.encode()),
              (QJsonObject{{"type", "start"}, {"utterance_id", id}, {"app", ""}, {"mode", "optimise"}}));

    // Fills in the values left out above, so each of their keys has to appear.
    ClientFrame::Start full;
    full.utteranceID = id;
    full.app = "Text Editor";
    full.lang = "en";
    full.mode = UtteranceMode::translate;
    // Accented letters and a slash check that the text is unchanged after encoding and parsing.
    full.selection = "héllo / wörld";
    full.languages = {"en", "pt"};
    full.languageStyles = {{"en", "us"}, {"pt", "br"}};  // service codes, unchanged
    full.translateTo = "de";
    EXPECT_EQ(parsed(ClientFrame{full}.encode()),
              json(R"({"type":"start","utterance_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","app":"Text Editor",
                       "lang":"en","mode":"translate","selection":"héllo / wörld","languages":["en","pt"],
                       "language_styles":{"en":"us","pt":"br"},"translate_to":"de"})"));
    // Searches the raw bytes; none of the sample texts contains the word, so a match would be a
    // null written out.
    EXPECT_FALSE(ClientFrame{full}.encode().contains("null"));
}

TEST(ClientFrame, StopCancelAndAuth) {
    // The id need not look like a UUID: "U" passes through as it is.
    EXPECT_EQ(parsed(ClientFrame{ClientFrame::Stop{"U"}}.encode()), json(R"({"type":"stop","utterance_id":"U"})"));
    EXPECT_EQ(parsed(ClientFrame{ClientFrame::Cancel{"U"}}.encode()), json(R"({"type":"cancel","utterance_id":"U"})"));
    EXPECT_EQ(parsed(ClientFrame{ClientFrame::Auth{"t"}}.encode()), json(R"({"type":"auth","token":"t"})"));
}

TEST(ServerFrame, DecodesEachTypeWithItsDefaults) {
    // The extra key has to be ignored, so a server may add fields without breaking the client.
    EXPECT_EQ(decode(R"({"type":"connected","session_id":"S","encoding":"pcm16","extra":1})").value(),
              (ServerFrame{ServerFrame::Connected{"S", AudioEncoding::pcm16()}}));
    // Here type is not the first key, so decoding must not depend on order. An unsupported
    // encoding still decodes and keeps its text; isSupported is what reports it.
    const auto opus = decode(R"({"encoding":"opus","type":"connected","session_id":"S"})").value();
    const auto& connected = std::get<ServerFrame::Connected>(opus.value);
    EXPECT_FALSE(connected.encoding.isSupported());
    EXPECT_EQ(connected.encoding.rawValue(), "opus");

    EXPECT_EQ(decode(R"({"type":"ready","utterance_id":"U"})").value(), (ServerFrame{ServerFrame::Ready{"U"}}));
    EXPECT_EQ(decode(R"({"type":"partial","utterance_id":"U","text":"hel"})").value(),
              (ServerFrame{ServerFrame::Partial{"U", "hel"}}));

    // Shows the defaults of absent fields: ms is 0, both flags are false and the optional texts
    // are unset.
    ServerFrame::Cleaned bare{"U", "Hello.", 0, false, false, {}, {}, {}};
    // An explicit null language counts the same as a missing one.
    EXPECT_EQ(decode(R"({"type":"cleaned","utterance_id":"U","text":"Hello.","language":null})").value(),
              ServerFrame{bare});
    ServerFrame::Cleaned full{"U", "Hallo.", 5, true, true, "en", "de", "Hello."};
    // 5.0 is a whole number and is accepted as 5, whereas the 5.5 in the next test is refused.
    EXPECT_EQ(decode(R"({"type":"cleaned","utterance_id":"U","text":"Hallo.","ms":5.0,"personalized":true,
                         "degraded":true,"language":"en","translated_to":"de","original":"Hello."})")
                  .value(),
              ServerFrame{full});

    // Only the code is given, so the message stays empty, fatal stays false and both ids stay
    // unset.
    StreamErrorFrame bareError;
    bareError.code = StreamErrorCode::fromRaw("rate_limited");
    const auto error = decode(R"({"type":"error","code":"rate_limited"})").value();
    EXPECT_EQ(error, ServerFrame{bareError});
    // The match is case-sensitive, so this code is unknown and its own text becomes the error's
    // message.
    EXPECT_EQ(std::get<StreamErrorFrame>(error.value).transportError(), TransportError::serverError("rate_limited"));
}

TEST(ServerFrame, RefusesMalformedFramesWithTheirReason) {
    // Gives the StreamProtocolError behind a failed decode, or nothing when the failure is of the
    // plain sort. A decode that succeeds is recorded as a test failure.
    const auto protocol = [](const char* text) {
        const auto r = decode(text);
        EXPECT_FALSE(r.has_value()) << text;
        // The inner lambda names its return type because it returns both an error and nullopt, and
        // because both arms of the conditional need the same type.
        return r ? std::optional<StreamProtocolError>() : [&]() -> std::optional<StreamProtocolError> {
            if (const auto* p = std::get_if<StreamProtocolError>(&r.error().reason)) return *p;
            return std::nullopt;
        }();
    };
    // A missing encoding has an error of its own, unlike the missing session_id further down.
    EXPECT_EQ(protocol(R"({"type":"connected","session_id":"S"})"), StreamProtocolError::connectedWithoutEncoding());
    EXPECT_EQ(protocol(R"({"type":"connected","session_id":"S","encoding":null})"),
              StreamProtocolError::connectedWithoutEncoding());
    // Frame types are case-sensitive, and the error keeps the type as received.
    EXPECT_EQ(protocol(R"({"type":"Ready","utterance_id":"U"})"), StreamProtocolError::unknownFrameType("Ready"));

    // Plain decoding failures: not a protocol error, but still a failed frame.
    for (const char* text : {
             R"({"type":"partial","utterance_id":"U"})",                     // text missing
             R"({"type":"cleaned","utterance_id":"U","text":"x","ms":5.5})",  // fractional ms
             R"({"type":"cleaned","utterance_id":"U","text":"x","degraded":1})",
             R"({"type":"error","code":"X","fatal":"true"})",
             R"({"type":"error","message":"no code"})",
             R"({"type":"connected","encoding":"pcm16"})",                    // session_id missing
             R"({"type":7})",
             R"(["type","ready"])",
             "{not json",
         }) {
        const auto r = decode(text);
        // ASSERT leaves the test here, because error() may not be read from a result that holds a
        // value.
        ASSERT_FALSE(r.has_value()) << text;
        // A plain failure holds its reason as text, where a protocol failure holds a
        // StreamProtocolError.
        EXPECT_TRUE(std::holds_alternative<QString>(r.error().reason)) << text;
        EXPECT_FALSE(r.error().description().isEmpty());
    }
}

TEST(ServerFrame, EncodesWhatItDecodes) {
    StreamErrorFrame e;
    e.code = StreamErrorCode::fromRaw("SERVER_DRAINING");
    e.message = "bye";
    e.fatal = true;
    e.sessionID = "S";
    // The samples lean on unusual or unset values: an unsupported encoding, a cleaned frame
    // without a translation and an error frame without an utterance.
    for (const ServerFrame& f : {ServerFrame{ServerFrame::Connected{"S", AudioEncoding::fromRaw("opus")}},
                                 ServerFrame{ServerFrame::Cleaned{"U", "t", 3, true, false, "en", {}, "o"}},
                                 ServerFrame{e}})
        EXPECT_EQ(ServerFrame::decode(f.encode()).value(), f);
}

TEST(StreamBackoff, DoublesFromTheBaseUpToTheCap) {
    const StreamBackoff b{0.5, 30, 2};
    // The index is the attempt: the sixth waits 0.5 * 2^5 = 16 seconds, and the seventh would wait
    // 32 but is cut to 30.
    const double expected[] = {0, 0.5, 1, 2, 4, 8, 16, 30, 30};
    for (int n = 0; n <= 8; ++n) EXPECT_DOUBLE_EQ(b.delay(n), expected[n]) << n;
    // Without the guard for attempts below 1 the formula would give 0.5 * 2^-4 = 0.03125.
    EXPECT_DOUBLE_EQ(b.delay(-3), 0);
}

TEST(StreamCloseCode, OnlyTheFourKnownCodes) {
    EXPECT_EQ(streamCloseCodeFrom(1001), StreamCloseCode::goingAway);
    EXPECT_EQ(streamCloseCodeFrom(1011), StreamCloseCode::internalError);
    // 1000 (normal closure) and 1006 (abnormal closure) are standard WebSocket codes, but the enum
    // does not list them, so they give nothing.
    EXPECT_EQ(streamCloseCodeFrom(1000), std::nullopt);
    EXPECT_EQ(streamCloseCodeFrom(1006), std::nullopt);
}
