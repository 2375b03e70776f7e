/*
 * Checks the byte arithmetic of the gateway format, and the refusal and log text of the negotiated
 * one.
 */
#include "speech/audio/GatewayAudioTarget.h"
#include "speech/audio/NegotiatedFormat.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace orvelle::speech {
namespace {

TEST(GatewayAudioTarget, ByteCountsOfTheGatewayFormat) {
    EXPECT_EQ(GatewayAudioTarget::gateway.bytesPerSecond(), 32000);
    // 32000 bytes a second for 0.1 seconds is 3200.
    EXPECT_EQ(GatewayAudioTarget::gateway.byteCount(0.1), 3200);
    // Halves round away from zero; the rate is truncated.
    EXPECT_EQ((GatewayAudioTarget{1.5, 1, 1, true}).byteCount(1.0), 1);
    // 16000 × 1 × 2 × 0.00003125 is one byte; the count is not raised to a whole two-byte sample.
    EXPECT_EQ((GatewayAudioTarget{16000, 1, 2, true}).byteCount(0.00003125), 1);
    // The rate becomes 22050 before multiplying: 22050 × 2 × 2 = 88200.
    EXPECT_EQ((GatewayAudioTarget{22050.9, 2, 2, true}).bytesPerSecond(), 88200);
}

TEST(NegotiatedFormat, RefusesADegenerateFormatWithItsValues) {
    struct Case { double rate; std::uint32_t channels; };
    for (const Case c : {Case{0, 1}, Case{-1, 2}, Case{48000, 0}}) {
        auto format = NegotiatedFormat::make(c.rate, c.channels);
        ASSERT_FALSE(format);
        // The error carries the rejected values, so each case must give its own error back.
        EXPECT_EQ(format.error(), CaptureError::degenerateInputFormat(c.rate, c.channels));
    }
    auto ok = NegotiatedFormat::make(48000, 1);
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(ok->seconds(4096), 4096.0 / 48000);
}

TEST(NegotiatedFormat, LogDescription) {
    EXPECT_EQ(NegotiatedFormat::logDescription(48000, 1), "48000 Hz, 1 ch");
    EXPECT_EQ(NegotiatedFormat::logDescription(44100, 2), "44100 Hz, 2 ch");
    EXPECT_EQ(NegotiatedFormat::logDescription(22050.5, 1), "22050.5 Hz, 1 ch");
    // The first rate past the whole-number form: the limit itself is excluded.
    EXPECT_EQ(NegotiatedFormat::logDescription(1e15, 1), "1e+15 Hz, 1 ch");
}

}  // namespace
}  // namespace orvelle::speech
