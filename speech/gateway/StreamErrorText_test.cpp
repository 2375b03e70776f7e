/*
 * Pins the user-facing sentences word for word and the mapping of each error type onto
 * TransportError. The text tests send codes and close reasons through both userMessage overloads
 * and compare with literals, so a changed sentence in the shared transport text fails here too.
 * The mapping test builds at least one value for each alternative of ServiceError and sets the
 * cancelled flag where it changes the result.
 */
#include "services/TransportErrorMapping.h"
#include "services/TransportErrorText.h"
#include "speech/gateway/StreamErrorMapping.h"
#include "speech/gateway/StreamErrorText.h"

#include <gtest/gtest.h>

#include <future>

using namespace orvelle;
using namespace orvelle::speech;

// The transportFailure kind is the one left to the next test.
TEST(StreamErrorText, StreamCloseReasons) {
    EXPECT_EQ(userMessage(StreamCloseReason::upgradeRefused(403)),
              "The dictation service refused the connection (403). Try again in a moment.");
    EXPECT_EQ(userMessage(StreamCloseReason::upgradeRefused(401)),
              "Your session expired. Sign out and back in to keep dictating.");
    EXPECT_EQ(userMessage(StreamCloseReason::requestedByCaller()), std::nullopt);
    EXPECT_EQ(userMessage(StreamCloseReason::peerUnresponsive()),
              "Lost contact with the dictation service. Check your connection and try again.");
    EXPECT_EQ(userMessage(StreamCloseReason::fatalError(StreamErrorCode::fromRaw("STT_LOST"))),
              "The speech service dropped out. Try saying that again.");
    // No row of the code table holds NEW_CODE, so it becomes Kind::unknown and gets the general
    // sentence.
    EXPECT_EQ(userMessage(StreamCloseReason::fatalError(StreamErrorCode::fromRaw("NEW_CODE"))),
              "The dictation service ended the session. Try again in a moment.");
    // Compares with the transport's own text instead of a literal, which shows that the sentence
    // is shared.
    EXPECT_EQ(userMessage(StreamErrorCode::fromRaw("RATE_LIMITED")), services::userMessage(TransportError::rateLimited("")));
}

// Every fatal code has its sentence, the ones shared with the transport errors word for word.
TEST(StreamErrorText, EveryFatalCodeHasItsSentence) {
    using K = StreamErrorCode::Kind;
    // One row for each kind except unknown, which the test above covers. Nothing here walks the
    // enum, so a new kind needs its row added by hand.
    const struct {
        K kind;
        const char* sentence;
    } cases[] = {
        {K::authFailed, "Your session expired. Sign out and back in to keep dictating."},
        {K::rateLimited, "Too many requests. Wait a moment and try again."},
        {K::sttLost, "The speech service dropped out. Try saying that again."},
        {K::overloaded, "The dictation service is busy. Try saying that again."},
        {K::badRequest, "Dictation failed. Try again, and report this if it keeps happening."},
        {K::serverDraining, "The dictation service is restarting. Try again in a moment."},
        {K::internalError, "The dictation service had a problem. Try again in a moment."},
    };
    for (const auto& c : cases) {
        // The rows share the same assertion lines, so the kind's number tells which one failed.
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(userMessage(StreamErrorCode::of(c.kind)), c.sentence);
        // Wrapping the code in a close reason must not alter its sentence.
        EXPECT_EQ(userMessage(StreamCloseReason::fatalError(StreamErrorCode::of(c.kind))), c.sentence);
    }
    EXPECT_EQ(userMessage(StreamCloseReason::transportFailure()),
              "Could not reach the dictation service. Check your connection and try again.");
}

// The stream's own errors map here; every other kind maps as the transport mapping maps it.
TEST(StreamErrorMapping, MapsEveryKindOfError) {
    using StreamErrorMapping::map;
    // Protocol errors, decoding errors, error codes of other categories and OtherError all end up
    // as this one value.
    const auto unreadable = TransportError::serverError(services::TransportErrorMapping::unreadableResponse);
    EXPECT_EQ(map(TransportError::overloaded()), TransportError::overloaded());
    EXPECT_EQ(map(services::TaskCancellation{}), TransportError::cancelled());
    EXPECT_EQ(map(services::UrlLoadingError{QNetworkReply::TimeoutError}), TransportError::connectionFailed());
    // The same timeout as above: once the task is cancelled, the network error counts as a
    // cancellation.
    EXPECT_EQ(map(services::UrlLoadingError{QNetworkReply::TimeoutError}, true), TransportError::cancelled());
    EXPECT_EQ(map(StreamUpgradeFailure{401}), TransportError::tokenExpired());
    EXPECT_EQ(map(StreamUpgradeFailure{502}),
              TransportError::serverError("The service returned an unexpected response (502)."));
    // The message stays empty because the overloaded error takes none; the code alone decides.
    StreamErrorFrame frame;
    frame.code = StreamErrorCode::fromRaw("OVERLOADED");
    EXPECT_EQ(map(frame), TransportError::overloaded());
    EXPECT_EQ(map(StreamSessionError::notConnected), TransportError::connectionFailed());
    EXPECT_EQ(map(StreamProtocolError::unknownFrameType("x")), unreadable);
    EXPECT_EQ(map(services::DecodingError{"bad"}), unreadable);
    // An std::errc value belongs to the generic category, so it is treated as a network error, and
    // the flag on the next line turns it into a cancellation.
    EXPECT_EQ(map(std::make_error_code(std::errc::connection_reset)), TransportError::connectionFailed());
    EXPECT_EQ(map(std::make_error_code(std::errc::connection_reset), true), TransportError::cancelled());
    // The future category is neither generic nor system, so this std::error_code is not taken for
    // a network error.
    EXPECT_EQ(map(std::make_error_code(std::future_errc::broken_promise)), unreadable);
    EXPECT_EQ(map(services::OtherError{"?"}), unreadable);
}
