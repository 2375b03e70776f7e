/*
 * Drives the capture engine by hand through a rig whose audio box records the calls made on it and
 * whose clock the tests control. Each test opens utterances, feeds buffers, and compares the
 * recorded calls, the meters and the collected stream. The engine's counts can be read straight
 * after a feed, but the collector gets its items through the event loop, so tests wait for its end
 * before reading what it received. Failed starts are checked on that stream too, since opening an
 * utterance reports failure there.
 */
#include "speech/audio/CaptureEngine.h"

#include "speech/audio/testsupport/ChunkCollector.h"
#include "speech/audio/testsupport/CaptureRig.h"
#include "testing/EventLoop.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace orvelle::speech {
namespace {

using testing::ChunkCollector;

const QString categoryInCaptureEngine = QStringLiteral("VoiceAudio.CaptureEngine");

using CaptureEngineRig = testing::CaptureRig;

TEST(CaptureEngine, StartsOnTheChosenDeviceAndDeliversChunks) {
    CaptureEngineRig rig;
    rig.engine->setDeviceChooser([&] { return rig.device(2); });
    // Nothing has been negotiated yet, so there is no rate to derive a duration from.
    EXPECT_EQ(rig.engine->bufferDuration(), std::nullopt);
    ChunkCollector got(rig.utterance());
    ASSERT_TRUE(rig.engine->isRunning());
    EXPECT_EQ(rig.engine->pinnedDevice(), 2u);
    // The device goes on the unit before the tap is attached, because the tap takes the format of
    // the device then in place: 44100 Hz and 2 channels for device 2.
    EXPECT_EQ(rig.box->calls, (QStringList{"set 2", "detach", "attach 44100/2", "start"}));
    EXPECT_TRUE(rig.log.contains(categoryInCaptureEngine, "capture negotiated bus format: 44100 Hz, 2 ch"));
    EXPECT_EQ(rig.engine->utteranceStartedAt(), rig.clock.now());
    // The duration is that of a buffer as the hardware delivers it, before conversion: 4096 frames
    // at 44.1 kHz, about 93 ms.
    EXPECT_NEAR(*rig.engine->bufferDuration(), 4096.0 / 44100, 1e-12);

    ASSERT_TRUE(rig.feed(10, 0.5));
    rig.clock.advance(std::chrono::milliseconds(250));
    EXPECT_NEAR(*rig.engine->secondsSinceLastBuffer(), 0.25, 1e-9);
    // Half of full scale is 0.5 × 32768 = 16384; the tolerance leaves room for the resampling
    // filter.
    EXPECT_NEAR(rig.engine->peakAmplitude(), 16384, 300);
    EXPECT_NEAR(rig.engine->normalizedLevel(), 0.5, 0.01);
    // 10 × 4096 frames at 44.1 kHz is about 14860 samples at 16 kHz: 9 whole chunks, less the filter's delay.
    const auto chunks = rig.engine->emittedChunkCount();
    EXPECT_GE(chunks, 8);
    // While the utterance runs only whole chunks are emitted, each 1600 samples of 2 bytes.
    EXPECT_EQ(rig.engine->emittedByteCount(), chunks * 3200);

    rig.engine->stop(CaptureStopReason::stoppedByCaller());
    EXPECT_FALSE(rig.engine->isRunning());
    // Skips the four calls of the start. The tap comes off before the audio system stops.
    EXPECT_EQ(rig.box->calls.mid(4), (QStringList{"detach", "stop"}));
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    EXPECT_FALSE(got.error);
    // The tail came too, and the counts still report the utterance after the stop.
    EXPECT_EQ(qint64(got.chunks.size()), chunks + 1);
    EXPECT_EQ(rig.engine->emittedChunkCount(), chunks + 1);
    EXPECT_EQ(got.bytes(), rig.engine->emittedByteCount());
    EXPECT_EQ(rig.engine->lastStopReason(), CaptureStopReason::stoppedByCaller());
    EXPECT_NEAR(*rig.engine->bufferDuration(), 4096.0 / 44100, 1e-12);
}

TEST(CaptureEngine, ADeviceThatNeverBecomesReadyDoesNotStopTheStart) {
    CaptureEngineRig rig;
    rig.reads.devices.at(2).nominalRate.reset();  // its rate never reads: never ready
    rig.engine->setDeviceChooser([&] { return rig.device(2); });
    // The test never advances the clock itself, so the time measured below is what the start spent
    // waiting for the device.
    const Instant before = rig.clock.now();
    // Through the function the transcriber is handed.
    ChunkCollector got(CaptureChunkSource{rig.engine, 3200}.provider()(TranscriptionConfig{}));
    EXPECT_TRUE(rig.engine->isRunning());
    EXPECT_GE(rig.clock.now() - before, CaptureDeviceChoice::readyDeadline);  // it waited its 0.3 s
    EXPECT_TRUE(rig.log.contains(categoryInCaptureEngine, "MIC: USB Mic never became an input — device says unreadable Hz, hardware bus says 44100 Hz"));
    EXPECT_TRUE(rig.log.contains(categoryInCaptureEngine, "capture negotiated bus format: 44100 Hz, 2 ch"));
    EXPECT_TRUE(rig.feed(3));
    // Three buffers give about 4458 samples at 16 kHz, or 8916 bytes: enough for two whole chunks,
    // less the filter's delay.
    EXPECT_GT(rig.engine->emittedChunkCount(), 0);
}

TEST(CaptureEngine, FailedStarts) {
    struct Case {
        const char* what;
        std::function<void(CaptureEngineRig&)> setUp;
        CaptureError expected;
        bool tapRemovedAfter;
    };
    // The client and hardware formats are checked separately. The second case overrides the client
    // format with a valid one, so its error can only come from the hardware's missing channels.
    // Only the last case fails with a tap already attached, which then has to be removed.
    const Case cases[] = {
        {"client format without rate", [](CaptureEngineRig& r) { r.box->clientOverride = AudioFormat{0, 1}; },
         CaptureError::degenerateInputFormat(0, 1), false},
        {"hardware format without channels", [](CaptureEngineRig& r) { r.box->formats[1] = {48000, 0}; r.box->clientOverride = AudioFormat{48000, 1}; },
         CaptureError::degenerateInputFormat(48000, 0), false},
        {"tap refused", [](CaptureEngineRig& r) { r.box->attachFailure = "busy"; },
         CaptureError::engineStartFailed("the bus would not take a tap: busy"), false},
        {"audio system refused to start", [](CaptureEngineRig& r) { r.box->startFailure = "Access denied"; },
         CaptureError::engineStartFailed("Access denied"), true},
    };
    for (const auto& c : cases) {
        CaptureEngineRig rig;
        c.setUp(rig);
        ChunkCollector got(rig.utterance());
        EXPECT_FALSE(rig.engine->isRunning()) << c.what;
        ASSERT_TRUE(testing::waitUntil([&] { return got.finished; })) << c.what;
        EXPECT_TRUE(got.chunks.empty()) << c.what;
        EXPECT_EQ(got.error, c.expected) << c.what;
        // A start also detaches before it attaches, so a final detach proves a cleanup only when
        // the audio system had been asked to start.
        EXPECT_EQ(rig.box->calls.endsWith("detach") && rig.box->calls.contains("start"), c.tapRemovedAfter) << c.what;
        // With no tap in place there is nothing to take the buffer.
        EXPECT_FALSE(rig.feed()) << c.what;
    }
}

TEST(CaptureEngine, UtterancesOnARunningCaptureSession) {
    CaptureEngineRig rig;
    // Started without an accumulator, the session runs with no utterance in flight.
    ASSERT_TRUE(rig.engine->start());
    // Without a chooser the unit keeps its device and nothing is pinned.
    EXPECT_EQ(rig.engine->pinnedDevice(), std::nullopt);
    EXPECT_FALSE(rig.box->calls.contains("set 1"));
    EXPECT_EQ(rig.engine->start(), std::unexpected(CaptureError::engineStartFailed("a capture session is already running")));

    // Between utterances buffers are neither converted nor measured.
    ASSERT_TRUE(rig.feed());
    EXPECT_EQ(rig.engine->secondsSinceLastBuffer(), std::nullopt);
    EXPECT_EQ(rig.engine->peakAmplitude(), 0);
    rig.engine->finishUtterance(CaptureStopReason::stoppedByCaller());  // none in flight: nothing happens
    EXPECT_EQ(rig.engine->lastStopReason(), std::nullopt);

    ChunkCollector first(rig.utterance());
    EXPECT_EQ(rig.box->calls.count("start"), 1);  // began on the running session, no second start
    // A second utterance is refused on its own stream; the first keeps receiving audio, as the
    // feed below shows.
    ChunkCollector second(rig.utterance());
    ASSERT_TRUE(testing::waitUntil([&] { return second.finished; }));
    EXPECT_EQ(second.error, CaptureError::engineStartFailed("no running capture, or an utterance is already in flight"));

    rig.feed(4);
    // An empty buffer counts as one conversion failure and does not end the utterance.
    rig.feedEmpty();
    EXPECT_EQ(rig.engine->conversionFailures(), 1);
    const auto whole = rig.engine->emittedChunkCount();
    ASSERT_GT(whole, 0);
    // The reason carries an error, so the finish drops the incomplete tail instead of delivering
    // it. At 48 kHz four buffers make about 10922 bytes: three whole chunks and some 1300 bytes
    // that must not arrive.
    const auto expired = CaptureStopReason::windowExpired(CaptureError::captureWindowExpired());
    rig.engine->finishUtterance(expired);
    ASSERT_TRUE(testing::waitUntil([&] { return first.finished; }));
    EXPECT_EQ(qint64(first.chunks.size()), whole);  // the pending bytes were dropped
    EXPECT_EQ(first.error, CaptureError::captureWindowExpired());
    EXPECT_EQ(rig.engine->lastStopReason(), expired);
    // Finishing an utterance leaves the session running, whatever the reason; only the stop below
    // ends it.
    EXPECT_TRUE(rig.engine->isRunning());

    rig.engine->stop(CaptureStopReason::stoppedByCaller());
    rig.box->calls.clear();
    rig.engine->stop(CaptureStopReason::stoppedByCaller());  // idle: still removes the tap and stops
    EXPECT_EQ(rig.box->calls, (QStringList{"detach", "stop"}));
    EXPECT_EQ(rig.engine->lastStopReason(), CaptureStopReason::stoppedByCaller());
}

TEST(CaptureEngine, MetersOfLevelAndRate) {
    QByteArray loudest(4, '\0');
    // The magnitude of -32768 does not fit in 16 bits, so the meter has to widen a sample before
    // negating it.
    const std::int16_t samples[] = {-32768, 1200};
    std::memcpy(loudest.data(), samples, 4);
    EXPECT_EQ(CaptureEngine::amplitude(loudest), 32768);
    EXPECT_EQ(CaptureEngine::amplitude(QByteArray()), 0);

    CaptureEngineRig rig;
    // This is already the gateway's rate and channel count, so no resampling disturbs the exact
    // values expected below.
    rig.box->formats[1] = {16000, 1};
    // No format has been negotiated, so there is nothing the hardware could differ from.
    EXPECT_FALSE(rig.engine->hardwareRateChanged());
    ChunkCollector got(rig.utterance());
    rig.feed(3, 1.0);
    // Full scale on the negative side reaches -32768, one step further than the positive side,
    // which makes the level exactly 1.0.
    std::vector<float> fullScale(4096, -1.0f);
    rig.box->deliver(fullScale, 1);
    EXPECT_EQ(rig.engine->peakAmplitude(), 32768);
    EXPECT_EQ(rig.engine->normalizedLevel(), 1.0);

    // Half a hertz off the negotiated 16000 still counts as the same rate; a whole hertz does not.
    rig.box->formats[1] = {16000.5, 1};
    EXPECT_FALSE(rig.engine->hardwareRateChanged());
    rig.box->formats[1] = {16001, 1};
    EXPECT_TRUE(rig.engine->hardwareRateChanged());
}

// The stop may land before, between or after the twenty deliveries, hence the many rounds.
// Wherever it lands, the bytes received must equal the bytes counted.
TEST(CaptureEngine, ChunksPrecedeTheEndWhenAStopRacesTheAudioThread) {
    for (int round = 0; round < 50; ++round) {
        CaptureEngineRig rig;
        ChunkCollector got(rig.utterance());
        std::vector<float> buffer(4096, 0.25f);
        std::thread audio([&] {
            for (int i = 0; i < 20; ++i) rig.box->deliver(buffer, 1);
        });
        rig.engine->stop(CaptureStopReason::stoppedByCaller());
        // Joined before the first assertion, since leaving the round with the thread still
        // joinable would terminate the program.
        audio.join();
        ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
        ASSERT_EQ(got.bytes(), rig.engine->emittedByteCount()) << "round " << round;
    }
}

}  // namespace
}  // namespace orvelle::speech
