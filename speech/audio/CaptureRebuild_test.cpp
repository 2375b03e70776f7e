/*
 * Exercises the two remedies for a running capture: rebuilding on the pinned device and moving to
 * another one. Both stop and detach first, then set the device, and only then attach a tap in the
 * format found. If capture runs again afterwards, even on the old device, the utterance goes on
 * with the same stream. If the engine is left idle, that stream ends with the error the remedy
 * returned.
 */
#include "speech/audio/CaptureEngine.h"

#include "speech/audio/testsupport/ChunkCollector.h"
#include "speech/audio/testsupport/CaptureRig.h"
#include "testing/EventLoop.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace orvelle::speech {
namespace {

using testing::ChunkCollector;

const QString category = QStringLiteral("VoiceAudio.CaptureEngine");

// A running capture on device 1 with an utterance in flight, after one conversion failure (which a
// successful remedy clears).
struct Running : testing::CaptureRig {
    Running() {
        // Choosing device 1 also pins it, which is why a rebuild has a device to put back.
        engine->setDeviceChooser([this] { return device(1); });
        collector = std::make_unique<ChunkCollector>(utterance());
        feed(8);
        feedEmpty();
        // Forgets the calls and messages of the start, so that the tests compare only what the
        // remedy itself did.
        box->calls.clear();
        log.clear();
    }
    // Created in the constructor's body because the utterance must open after the chooser is set.
    std::unique_ptr<ChunkCollector> collector;
};

TEST(CaptureRebuild, RebuildKeepsTheUtteranceOnItsStream) {
    Running r;
    const auto before = r.engine->emittedChunkCount();
    ASSERT_GT(before, 0);
    ASSERT_EQ(r.engine->conversionFailures(), 1);
    // The session was negotiated at 48000 Hz, so the meter reports a change until the rebuild
    // negotiates 44100.
    r.box->formats[1] = {44100, 1};  // the device changed its rate
    EXPECT_TRUE(r.engine->hardwareRateChanged());
    ASSERT_TRUE(r.engine->rebuildAfterDeviceChange());
    // The pinned device goes back on the unit before the format is read.
    EXPECT_EQ(r.box->calls, (QStringList{"stop", "detach", "set 1", "attach 44100/1", "start"}));
    EXPECT_EQ(r.log.messages(category), QStringList{"MIC: rebuilt on 44100 Hz, 1 ch"});
    EXPECT_EQ(r.engine->conversionFailures(), 0);
    EXPECT_FALSE(r.engine->hardwareRateChanged());
    r.feed(8);
    r.engine->stop(CaptureStopReason::stoppedByCaller());
    ASSERT_TRUE(testing::waitUntil([&] { return r.collector->finished; }));
    EXPECT_FALSE(r.collector->error);
    // The second eight buffers are 32768 frames at 44.1 kHz, about 11888 samples at 16 kHz or
    // 23777 bytes: some seven more chunks, well above the four asked for.
    EXPECT_GT(qint64(r.collector->chunks.size()), before + 4);
    EXPECT_EQ(r.collector->bytes(), r.engine->emittedByteCount());
}

TEST(CaptureRebuild, FailedRebuildEndsTheUtterancesStreamWithItsError) {
    {
        Running r;  // the device went away: no usable format
        r.box->formats.erase(1);
        const auto expected = CaptureError::engineStartFailed("the bus has no usable format");
        EXPECT_EQ(r.engine->rebuildAfterDeviceChange(), std::unexpected(expected));
        EXPECT_FALSE(r.engine->isRunning());
        ASSERT_TRUE(testing::waitUntil([&] { return r.collector->finished; }));
        EXPECT_EQ(r.collector->error, expected);
        // The chunks cut before the failure still arrive; the dropped tail is not counted as
        // emitted.
        EXPECT_EQ(qint64(r.collector->chunks.size()), r.engine->emittedChunkCount());
        // Idle now: another rebuild refuses without touching the audio system.
        r.box->calls.clear();
        EXPECT_EQ(r.engine->rebuildAfterDeviceChange(), std::unexpected(CaptureError::engineStartFailed("no capture is running")));
        EXPECT_TRUE(r.box->calls.isEmpty());
    }
    {
        Running r;  // the new tap is refused
        r.box->attachFailure = "gone";
        const auto expected = CaptureError::engineStartFailed("the bus would not take a tap: gone");
        EXPECT_EQ(r.engine->rebuildAfterDeviceChange(), std::unexpected(expected));
        ASSERT_TRUE(testing::waitUntil([&] { return r.collector->finished; }));
        EXPECT_EQ(r.collector->error, expected);
    }
}

TEST(CaptureRebuild, MoveToAnotherMicrophone) {
    Running r;
    ASSERT_TRUE(r.engine->moveToDevice(r.device(2)));
    EXPECT_EQ(r.engine->pinnedDevice(), 2u);
    EXPECT_EQ(r.engine->conversionFailures(), 0);
    // The tap is attached with the new device's 44100 Hz and 2 channels, not the 48000 Hz and 1
    // channel of the device left behind.
    EXPECT_EQ(r.box->calls, (QStringList{"stop", "detach", "set 2", "attach 44100/2", "start"}));
    EXPECT_EQ(r.log.messages(category), QStringList{"MIC: engine moved to USB Mic, 44100 Hz, 2 ch"});
    EXPECT_EQ(r.engine->negotiatedFormat()->sampleRate(), 44100);
    EXPECT_TRUE(r.engine->isRunning());
    EXPECT_FALSE(r.collector->finished);
}

TEST(CaptureRebuild, FailedMovesFallBack) {
    {
        Running r;  // refused: back on the current format, still running
        r.box->refuse[2] = 5;
        EXPECT_EQ(r.engine->moveToDevice(r.device(2)),
                  std::unexpected(CaptureError::engineStartFailed("the system refused to move to USB Mic")));
        // The unit never left device 1, so no second set is needed before the tap goes back on in
        // the old format.
        EXPECT_EQ(r.box->calls, (QStringList{"stop", "detach", "set 2", "attach 48000/1", "start"}));
        EXPECT_TRUE(r.engine->isRunning());
        EXPECT_FALSE(r.collector->finished);
    }
    {
        Running r;  // never ready: the previous device is put back and pinned
        // Here the system accepts device 2 but it shows no channels, so the move gives up only
        // after the unit has switched.
        r.reads.devices.at(2).channels = 0;
        EXPECT_EQ(r.engine->moveToDevice(r.device(2)),
                  std::unexpected(CaptureError::engineStartFailed("USB Mic was not ready")));
        // Unlike after a refusal, the unit now holds device 2, so device 1 must be set again
        // before its format is used for the tap.
        EXPECT_EQ(r.box->calls, (QStringList{"stop", "detach", "set 2", "set 1", "attach 48000/1", "start"}));
        EXPECT_EQ(r.engine->pinnedDevice(), 1u);
        EXPECT_TRUE(r.log.contains(category, "USB Mic is not ready to record; trying the next one"));
        EXPECT_TRUE(r.engine->isRunning());
        // Audio fed after the failed move still belongs to the same utterance, which then ends
        // normally.
        r.feed(4);
        r.engine->stop(CaptureStopReason::stoppedByCaller());
        ASSERT_TRUE(testing::waitUntil([&] { return r.collector->finished; }));
        EXPECT_FALSE(r.collector->error);
    }
    {
        Running r;  // never ready and the fallback's tap is refused too: idle, and the utterance ends with the move's error
        r.reads.devices.at(2).channels = 0;
        // The refusal applies to whichever tap is attached next, and here that is the fallback's.
        r.box->attachFailure = "gone";
        const auto expected = CaptureError::engineStartFailed("USB Mic was not ready");
        EXPECT_EQ(r.engine->moveToDevice(r.device(2)), std::unexpected(expected));
        EXPECT_FALSE(r.engine->isRunning());
        ASSERT_TRUE(testing::waitUntil([&] { return r.collector->finished; }));
        EXPECT_EQ(r.collector->error, expected);
    }
    {
        Running r;  // idle
        // After a stop there is no capture to move, so the request is refused instead of starting
        // one.
        r.engine->stop(CaptureStopReason::stoppedByCaller());
        EXPECT_EQ(r.engine->moveToDevice(r.device(2)),
                  std::unexpected(CaptureError::engineStartFailed("no capture is running")));
    }
}

}  // namespace
}  // namespace orvelle::speech
