/*
 * Drives the recorder through a real CaptureEngine against a running sound server, with sine and
 * pipe sources in place of microphones. A test adds a source, lets the engine choose it, collects
 * the chunks and checks their sizes, their tone and how the stream ended. The later tests take the
 * source away during or between captures and expect a move to another one, a clear error, or
 * recording again once it is back. Chunks hold 16 kHz mono samples of 16 bits, so 3200 bytes are a
 * tenth of a second.
 */
#include "speech/audio/PulseRecorder.h"

#include "speech/audio/CaptureEngine.h"
#include "speech/audio/testsupport/ChunkCollector.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace orvelle::speech {
namespace {

using testing::ChunkCollector;

const QString usbProperties = QStringLiteral("device.bus=usb device.class=sound device.form_factor=microphone");

// Upward zero crossings per second of 16 kHz samples: the frequency of a clean tone.
double toneFrequency(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const std::int16_t*>(bytes.constData());
    const qsizetype n = bytes.size() / 2;
    int crossings = 0;
    for (qsizetype i = 1; i < n; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    // One second of a 440 Hz tone has 16000 samples and 440 crossings, which gives 440. One
    // crossing more or less shifts the result by 16000 / n, so short pieces need a wider
    // tolerance. Empty input gives 0 instead of a division by zero.
    return n ? crossings * 16000.0 / double(n) : 0;
}

// One engine on a recorder of its own. The members are built in the order they are declared, and
// the engine comes last because it uses the other two. It also holds a callback that refers to
// this object, so a Capture must stay where it was made.
struct Capture {
    explicit Capture(testing::PulseTestServer& server)
        : recorder(std::make_shared<PulseRecorder>(server.context())),
          engine(CaptureEngine::create(recorder, server.reads(), clock, [this](Duration d) { clock.advance(d); })) {}
    void choose(const AudioInputDevice& device) {
        // The lambda keeps its own copy of the device, so the caller's may go away before the
        // engine asks.
        engine->setDeviceChooser([device] { return std::optional(device); });
    }
    testing::ManualClock clock;
    std::shared_ptr<PulseRecorder> recorder;
    std::shared_ptr<CaptureEngine> engine;
};

TEST(PulseRecorder, CapturesTheSineSourceAsGatewayChunks) {
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    auto mic = server.addSine("sine", 48000, usbProperties);
    ASSERT_TRUE(mic);
    Capture capture(server);
    capture.choose(*mic);
    testing::LogCapture log;
    ChunkCollector got(CaptureChunkSource{capture.engine}.stream());
    ASSERT_TRUE(capture.engine->isRunning());
    EXPECT_EQ(capture.engine->pinnedDevice(), mic->id);
    EXPECT_TRUE(log.contains("VoiceAudio.CaptureEngine", "capture negotiated bus format: 48000 Hz, 1 ch"));
    // One tap buffer of 4096 frames at 48000 Hz, about 85 ms.
    EXPECT_NEAR(*capture.engine->bufferDuration(), 4096.0 / 48000, 1e-12);

    ASSERT_TRUE(testing::waitUntil([&] { return got.chunks.size() >= 15; }));
    EXPECT_GT(capture.engine->peakAmplitude(), 3000);
    EXPECT_GT(capture.engine->normalizedLevel(), 0.09);
    capture.engine->stop(CaptureStopReason::stoppedByCaller());
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    EXPECT_FALSE(got.error);
    // The last chunk is left out, since stopping can cut it short.
    for (std::size_t i = 0; i + 1 < got.chunks.size(); ++i) ASSERT_EQ(got.chunks[i].size(), 3200);
    EXPECT_EQ(got.bytes(), capture.engine->emittedByteCount());
    // The source's 440 Hz tone, resampled to 16 kHz without clicks or lost pieces.
    EXPECT_NEAR(toneFrequency(got.joined().mid(3200)), 440, 4);
}

TEST(PulseRecorder, CapturesSpeechFromAPipeSource) {
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    const QByteArray speech = testing::synthesiseSpeech("Orvelle turns what you say into text wherever you type.");
    // 22050 bytes are 11025 samples of 16 bits, half a second at this rate.
    ASSERT_GT(speech.size(), 22050);  // more than half a second
    QTemporaryDir dir;
    const QString fifo = dir.filePath("speech.fifo");
    auto mic = server.addPipe("speech", fifo, 22050, usbProperties);
    ASSERT_TRUE(mic);
    Capture capture(server);
    capture.choose(*mic);
    ChunkCollector got(CaptureChunkSource{capture.engine}.stream());
    ASSERT_TRUE(capture.engine->isRunning());
    EXPECT_EQ(capture.engine->negotiatedFormat()->logDescription(), "22050 Hz, 1 ch");

    QFile pipe(fifo);
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // A pipe holds little, so the write blocks until the server has read most of the speech. On a
    // thread of its own it leaves this one free to wait for the chunks.
    std::thread writer([&] { pipe.write(speech); });
    // Samples over the source rate give seconds, and a second comes out as 32000 bytes: 44100
    // bytes of speech are 22050 samples, one second, and so 32000 bytes.
    const qint64 expected = qint64(double(speech.size() / 2) / 22050 * 32000);
    // A tenth may be missing, as the end of the speech can still sit in a chunk that is not full.
    const bool arrived = testing::waitUntil([&] { return got.bytes() >= expected * 9 / 10; }, std::chrono::seconds(30));
    // Joined before the assertion, which returns from the test on failure; destroying a thread
    // that is still joinable would end the whole program.
    writer.join();
    ASSERT_TRUE(arrived) << got.bytes() << " of " << expected;
    // Speech, not silence: well above the silence threshold of 32.
    EXPECT_GT(capture.engine->peakAmplitude(), 2000);
    capture.engine->finishUtterance(CaptureStopReason::stoppedByCaller());
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    EXPECT_FALSE(got.error);
    capture.engine->stop(CaptureStopReason::stoppedByCaller());
}

TEST(PulseRecorder, AMicrophoneRemovedMidCaptureMovesToAnother) {
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    // Different tones and rates show later which of the two microphones is being recorded.
    auto first = server.addSine("first", 48000, usbProperties, 440);
    auto second = server.addSine("second", 44100, usbProperties, 880);
    ASSERT_TRUE(first && second);
    Capture capture(server);
    capture.choose(*first);
    ChunkCollector got(CaptureChunkSource{capture.engine}.stream());
    ASSERT_TRUE(testing::waitUntil([&] { return got.chunks.size() >= 5; }));
    ASSERT_TRUE(server.remove(*first));

    // Begun after the first start, so the log holds just what the move writes.
    testing::LogCapture log;
    ASSERT_TRUE(capture.engine->moveToDevice(*second));
    EXPECT_EQ(capture.engine->pinnedDevice(), second->id);
    EXPECT_EQ(capture.engine->negotiatedFormat()->logDescription(), "44100 Hz, 1 ch");
    EXPECT_TRUE(log.contains("VoiceAudio.CaptureEngine", "MIC: engine moved to " + second->name + ", 44100 Hz, 1 ch"));
    // Ten chunks from here on are more than the six measured below, which keeps the first
    // microphone's 440 Hz out of the result.
    const auto before = capture.engine->emittedChunkCount();
    ASSERT_TRUE(testing::waitUntil([&] { return capture.engine->emittedChunkCount() >= before + 10; }));
    capture.engine->stop(CaptureStopReason::stoppedByCaller());
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    EXPECT_FALSE(got.error);
    // The same stream carries the new microphone's tone.
    EXPECT_NEAR(toneFrequency(got.joined().right(6 * 3200)), 880, 8);
}

TEST(PulseRecorder, AMicrophoneRemovedMidCaptureEndsTheUtteranceWhenTheRebuildFails) {
    // Alone on its server: a rebuild follows the default input, which another test's microphone could be.
    testing::PrivatePulseServer own;
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    auto mic = server.addSine("vanishing", 48000, usbProperties);
    ASSERT_TRUE(mic);
    Capture capture(server);
    capture.choose(*mic);
    ChunkCollector got(CaptureChunkSource{capture.engine}.stream());
    ASSERT_TRUE(testing::waitUntil([&] { return got.chunks.size() >= 3; }));
    ASSERT_TRUE(server.remove(*mic));

    // With its source gone the recorder falls back to the default input. There is none here, so
    // the format is empty and the rebuild fails on it.
    const auto expected = CaptureError::engineStartFailed("the bus has no usable format");
    EXPECT_EQ(capture.engine->rebuildAfterDeviceChange(), std::unexpected(expected));
    EXPECT_FALSE(capture.engine->isRunning());
    ASSERT_TRUE(testing::waitUntil([&] { return got.finished; }));
    EXPECT_EQ(got.error, expected);
    // What was recorded before the failure still arrives, along with the error.
    EXPECT_EQ(qint64(got.chunks.size()), capture.engine->emittedChunkCount());
    // A fresh start on a device that is gone fails at once instead of hanging.
    ChunkCollector again(CaptureChunkSource{capture.engine}.stream());
    ASSERT_TRUE(testing::waitUntil([&] { return again.finished; }));
    ASSERT_TRUE(again.error);
    EXPECT_FALSE(capture.engine->isRunning());
}

// Unplugged with nothing else left, then plugged in again (the server makes a new source under the same
// name): meanwhile nothing is recorded, not even the output's monitor the server falls back to, and then
// the same engine records the microphone again, chosen or as the default input.
TEST(PulseRecorder, AMicrophonePluggedInAgainIsRecordedOnTheSameEngine) {
    testing::PrivatePulseServer own;
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    auto mic = server.addSine("replugged", 48000, usbProperties);
    ASSERT_TRUE(mic);
    Capture capture(server);
    capture.choose(*mic);
    {
        // A first run on the microphone, so the engine used again below has already recorded from
        // a source that then disappears.
        ChunkCollector got(CaptureChunkSource{capture.engine}.stream());
        ASSERT_TRUE(testing::waitUntil([&] { return got.chunks.size() >= 3; }));
        capture.engine->stop(CaptureStopReason::stoppedByCaller());
    }
    ASSERT_TRUE(server.remove(*mic));

    EXPECT_FALSE(server.reads().defaultInput());
    // A second engine without a chooser, which has to look for the default input and finds none.
    Capture fresh(server);
    ChunkCollector none(CaptureChunkSource{fresh.engine}.stream());
    ASSERT_TRUE(testing::waitUntil([&] { return none.finished; }));
    EXPECT_TRUE(none.error);
    EXPECT_FALSE(fresh.engine->isRunning());
    EXPECT_TRUE(fresh.engine->startFailure());

    auto back = server.restore(mic->uid);
    ASSERT_TRUE(back);
    // The new index shows that the microphone cannot be reached through the old one.
    ASSERT_NE(back->id, mic->id);
    // Made the default explicitly, because the second pass below chooses no device and has to
    // arrive at this one.
    ASSERT_TRUE(server.context().setDefaultSource(back->uid));
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "chosen" : "the default input");
        // The chooser refers to the loop's own variable, so it must not be called after its pass;
        // the next pass sets a new one.
        capture.engine->setDeviceChooser([&] { return chosen ? std::optional(*back) : std::nullopt; });
        ChunkCollector again(CaptureChunkSource{capture.engine}.stream());
        EXPECT_FALSE(capture.engine->startFailure());
        ASSERT_TRUE(capture.engine->isRunning());
        ASSERT_TRUE(testing::waitUntil([&] { return again.chunks.size() >= 3; }));
        // Two chunks are 3200 samples, so one crossing counts for 5 Hz and the tolerance of 8
        // allows for a single miscount.
        EXPECT_NEAR(toneFrequency(again.joined().right(2 * 3200)), 440, 8);
        capture.engine->stop(CaptureStopReason::stoppedByCaller());
        ASSERT_TRUE(testing::waitUntil([&] { return again.finished; }));
        EXPECT_FALSE(again.error);
        // Checked after the stop as well: an ordinary end must not leave a failure behind for the
        // next pass.
        EXPECT_FALSE(capture.engine->startFailure());
    }
}

}  // namespace
}  // namespace orvelle::speech
