/*
 * Runs one whole utterance with real capture against a test sound server, while the gateway,
 * desktop and app remain fakes. A sine source plays the part of the microphone, and its audio goes
 * through the engine to a transcriber that counts bytes and answers with a sentence when the audio
 * ends. The controller then delivers that sentence to the fake desktop, where the test reads it.
 */
#include "dictation/PulseDictationAudio.h"

#include "core/UserDefaults.h"
#include "dictation/Dictation.h"
#include "dictation/testsupport/DictationFakes.h"
#include "speech/audio/CaptureEngine.h"
#include "speech/audio/InputDeviceWatch.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation;
using namespace orvelle::dictation::fakes;

namespace {

// A transcriber that reads the utterance's audio from the real engine and answers how much it heard once
// the audio ends, as the gateway answers after the end of an utterance.
struct AudioReadingTranscriber : TranscriptionStreaming {
    // Filled in by the gateway after construction and needed before stream() is called.
    std::shared_ptr<speech::CaptureEngine> engine;
    // Shared because the callbacks below run after stream() has returned. Each holds its own
    // share, so the count does not depend on the transcriber staying alive.
    std::shared_ptr<qint64> bytes = std::make_shared<qint64>(0);
    TranscriptEventStream::Ptr stream(const TranscriptionConfig&) override {
        auto events = TranscriptEventStream::create();
        auto chunks = speech::CaptureChunkSource{engine, 3200}.stream();
        chunks->consume(
            QCoreApplication::instance(),
            [bytes = bytes](speech::ChunkStreamItem item) {
                // An item can come without audio in it, and only those that hold a chunk are
                // counted.
                if (item) *bytes += item->size();
            },
            [events, bytes = bytes] {
                // The sentence says only whether anything was heard, since the exact number of
                // bytes depends on how long the capture ran.
                events->yield(FinalTranscript(QStringLiteral("heard %1 bytes").arg(*bytes > 0 ? "some" : "no"),
                                              LanguageTag(QStringLiteral("en"))));
                events->finish();
            });
        return events;
    }
};

struct AudioReadingGateway : FakeGateway {
    std::shared_ptr<AudioReadingTranscriber> last;
    std::shared_ptr<TranscriptionStreaming> makeTranscriber(std::shared_ptr<GatewaySessionPort>,
                                                            std::shared_ptr<CaptureEnginePort> engine) override {
        last = std::make_shared<AudioReadingTranscriber>();
        // The unchecked cast holds because the audio port in this test makes only this adapter.
        // With an engine from the fake audio it would be undefined behaviour.
        last->engine = static_cast<CaptureEngineAdapter&>(*engine).engine();
        return last;
    }
};

TEST(PulseDictationAudio, AnUtteranceRecordsFromTheSoundServerAndIsDelivered) {
    orvelle::testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    auto sine = server.addSine(QStringLiteral("dictation"), 48000, QStringLiteral("device.bus=usb device.class=sound"));
    ASSERT_TRUE(sine);
    SystemClock clock;
    InMemoryUserDefaults defaults;
    defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
    defaults.setBoolean(QStringLiteral("dictationSoundsEnabled"), false);
    // Choosing the sine's source as the microphone is what should bring it to the front of the
    // ranking awaited below.
    speech::Microphones::setChosenUID(defaults, sine->uid);
    auto watch = speech::InputDeviceWatch::create(server.context(), server.reads());
    speech::Microphones microphones(watch, defaults, clock);
    // The server announces its devices in its own time, so the list is refreshed on every try
    // until the sine leads it.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] {
        microphones.refresh();
        return !microphones.ranked().empty() && microphones.ranked().front().uid == sine->uid;
    }));

    auto audio = std::make_shared<PulseDictationAudio>(server.context(), server.reads(), microphones, defaults, clock);
    EXPECT_EQ(audio->authorisation(), MicrophoneAuthorisation::authorised);
    auto gateway = std::make_shared<AudioReadingGateway>();
    auto desktop = std::make_shared<FakeDesktop>();
    auto app = std::make_shared<FakeApp>();
    // Declared last and so destroyed first, while the microphones, defaults and clock that it and
    // the audio port refer to still exist.
    Dictation controller(Dictation::Ports{audio, gateway, desktop, app}, defaults, clock);

    controller.begin();
    ASSERT_EQ(controller.phase(), DictationPhase::listening());
    EXPECT_EQ(controller.capturingOn()->uid, sine->uid);
    // The monitor publishes the sine's level while the capture runs.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return controller.level() > 0.1; }));
    EXPECT_TRUE(microphones.isCapturing());
    // A full second is well over the half second below which a hold is refused as a tap.
    controller.endUtterance(1.0);
    // Typed text is the last step of the path, so waiting for it covers the end of the audio, the
    // answer and the delivery.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !desktop->typed.empty(); }));
    EXPECT_EQ(desktop->typed.front(), QStringLiteral("heard some bytes"));
    EXPECT_EQ(controller.phase(), DictationPhase::idle());
    EXPECT_GT(controller.byteCount(), 0);
    EXPECT_FALSE(controller.utteranceWasSilent());
    // The sine was loud enough to count as sound, so its microphone is recorded first among those
    // that worked.
    EXPECT_EQ(defaults.stringList(speech::Microphones::lastWorkingKey)->value(0), sine->uid);
    // Ending the utterance must also bring the level back to zero and release the capturing flag
    // on the microphones.
    EXPECT_DOUBLE_EQ(controller.level(), 0);
    EXPECT_FALSE(microphones.isCapturing());
}

}  // namespace
