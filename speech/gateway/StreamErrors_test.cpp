/*
 * Checks the small value types behind the stream's failures: code lookup, the mapping of frames
 * onto TransportError, which upgrade statuses are transient, and equality of close reasons. The
 * values are built directly, without a session, so no clock, event loop or peer is needed.
 */
#include "speech/gateway/StreamCloseReason.h"
#include "speech/gateway/StreamErrorFrame.h"
#include "speech/gateway/StreamUpgradeFailure.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::speech;

TEST(StreamErrorCode, KnownCodesMatchExactlyAndOthersKeepTheirText) {
    EXPECT_EQ(StreamErrorCode::fromRaw("AUTH_FAILED").kind(), StreamErrorCode::Kind::authFailed);
    EXPECT_EQ(StreamErrorCode::fromRaw("INTERNAL").kind(), StreamErrorCode::Kind::internalError);
    // Differs from a known code only in case, so the match must fail and the text must survive as
    // received.
    const auto lower = StreamErrorCode::fromRaw("auth_failed");
    EXPECT_EQ(lower.kind(), StreamErrorCode::Kind::unknown);
    EXPECT_EQ(lower.rawValue(), "auth_failed");
    // Equality looks at the text alone, so this shows that of fills in the very text that fromRaw
    // matches.
    EXPECT_EQ(StreamErrorCode::of(StreamErrorCode::Kind::sttLost), StreamErrorCode::fromRaw("STT_LOST"));
    // Both are Kind::unknown, yet their texts keep them apart.
    EXPECT_NE(StreamErrorCode::fromRaw("X"), StreamErrorCode::fromRaw("Y"));
}

TEST(StreamErrorFrame, MapsEveryCodeOntoTheTransportVocabulary) {
    auto frame = [](const char* code) {
        StreamErrorFrame f;
        f.code = StreamErrorCode::fromRaw(code);
        // Set on each frame, so the expectations below show which kinds pass the message on and
        // which drop it.
        f.message = "slow down";
        return f.transportError();
    };
    EXPECT_EQ(frame("AUTH_FAILED"), TransportError::tokenExpired());
    EXPECT_EQ(frame("RATE_LIMITED"), TransportError::rateLimited("slow down"));
    EXPECT_EQ(frame("STT_LOST"), TransportError::speechServiceLost());
    EXPECT_EQ(frame("OVERLOADED"), TransportError::overloaded());
    EXPECT_EQ(frame("BAD_REQUEST"), TransportError::badRequest("slow down"));
    EXPECT_EQ(frame("SERVER_DRAINING"), TransportError::serverDraining());
    EXPECT_EQ(frame("INTERNAL"), TransportError::serverError("slow down"));
    // An unknown code carries its own text, not the frame's message.
    EXPECT_EQ(frame("rate_limited"), TransportError::serverError("rate_limited"));
}

TEST(StreamUpgradeFailure, OnlyThrottlingAndPassingServerTroubleAreTransient) {
    for (int status : {429, 500, 502, 503, 504}) EXPECT_TRUE(StreamUpgradeFailure{status}.isTransient()) << status;
    // 501 lies between transient codes without being one, so a plain check for 500 to 504 would
    // fail here.
    for (int status : {400, 401, 403, 404, 501}) EXPECT_FALSE(StreamUpgradeFailure{status}.isTransient()) << status;
}

TEST(StreamCloseReason, EqualWhenSameCaseAndPayload) {
    EXPECT_EQ(StreamCloseReason::upgradeRefused(403), StreamCloseReason::upgradeRefused(403));
    EXPECT_NE(StreamCloseReason::upgradeRefused(403), StreamCloseReason::upgradeRefused(401));
    EXPECT_EQ(StreamCloseReason::fatalError(StreamErrorCode::fromRaw("X")),
              StreamCloseReason::fatalError(StreamErrorCode::fromRaw("X")));
    // Neither carries a payload, so the kind alone has to tell them apart.
    EXPECT_NE(StreamCloseReason::peerUnresponsive(), StreamCloseReason::transportFailure());
}
