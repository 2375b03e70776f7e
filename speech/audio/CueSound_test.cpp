/*
 * Tests the settings switch, the WAVE parser, a cue that does not exist, and real playback on a
 * test server. For playback each cue gets a sink of its own, and a Listener records that sink's
 * monitor and keeps the highest sample value seen. That peak only ever rises, so the muted play
 * has to be checked before the audible one.
 */
#include "speech/audio/CueSound.h"

#include "core/UserDefaults.h"
#include "speech/audio/PulseContext.h"
#include "speech/audio/PulseRecorder.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace orvelle::speech {
namespace {

TEST(CueSound, SoundsSwitch) {
    InMemoryUserDefaults defaults;
    EXPECT_TRUE(CueSound::soundsEnabled(defaults));
    defaults.setBoolean(CueSound::soundsEnabledKey, false);
    EXPECT_FALSE(CueSound::soundsEnabled(defaults));
    defaults.setBoolean(CueSound::soundsEnabledKey, true);
    EXPECT_TRUE(CueSound::soundsEnabled(defaults));
    // Neither a string other than "false" nor the integer 0 below counts as a switched-off
    // Boolean.
    defaults.setString(CueSound::soundsEnabledKey, "off");
    EXPECT_TRUE(CueSound::soundsEnabled(defaults));
    defaults.setInteger(CueSound::soundsEnabledKey, 0);
    EXPECT_TRUE(CueSound::soundsEnabled(defaults));
}

TEST(CueSound, ReadsOnly16BitPcmWaveFiles) {
    PulseContext context;
    InMemoryUserDefaults defaults;
    CueSound cue("ListeningStart", context, defaults);  // makes the resources reachable
    QFile shipped(":/orvelle/sounds/ListeningStart.wav");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray wave = shipped.readAll();
    QString why;
    auto pcm = CueSound::readWave(wave, &why);
    ASSERT_TRUE(pcm) << why.toStdString();
    EXPECT_EQ(pcm->sampleRate, 44100);
    EXPECT_EQ(pcm->channels, 1);
    // 6615 mono frames of two bytes each, which is 0.15 s at 44100 Hz.
    EXPECT_EQ(pcm->samples.size(), 6615 * 2);

    QByteArray eightBit = wave;
    // The RIFF header takes 12 bytes and the chunk header 8, and the field lies 14 into the body:
    // 34. The encoding is the body's first field, hence 20 below. Both offsets rely on the format
    // chunk coming first.
    eightBit[34] = 8;  // bits per sample
    QByteArray float32 = wave;
    float32[20] = 3;  // IEEE float encoding
    // The last two cases give the same reason by different paths. With the data header at 36, a
    // file cut at 40 ends the chunk loop before that header is complete, while one cut at 44
    // reaches the data chunk and finds it empty.
    const struct {
        QByteArray file;
        const char* reason;
    } refused[] = {
        {QByteArray(), "not a WAVE file"},
        {QByteArray("RIFF\0\0\0\0WAVX", 12), "not a WAVE file"},
        {eightBit, "only 16-bit PCM is played"},
        {float32, "only 16-bit PCM is played"},
        {wave.left(40), "there are no samples"},
        {wave.left(44), "there are no samples"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(CueSound::readWave(c.file, &why));
        EXPECT_EQ(why, c.reason);
    }
}

TEST(CueSound, AMissingCueIsLoggedOnceAndStaysSilent) {
    testing::PulseTestServer server;
    InMemoryUserDefaults defaults;
    testing::LogCapture log;
    CueSound cue("ListeningMissing", server.context(), defaults);
    // An unloaded cue returns before it touches the server, so this test needs no working one.
    cue.play();
    EXPECT_FALSE(cue.isLoaded());
    // Comparing the whole list also proves that play added no second line.
    EXPECT_EQ(log.messages("OrvelleMac.sound"), QStringList{"cue missing from the bundle — ListeningMissing.wav"});
}

// Records what is played on a sink of the test's own, through its monitor.
struct Listener {
    explicit Listener(testing::PulseTestServer& server, const QString& sink) : recorder(server.context()) {
        auto monitor = server.context().source(sink + ".monitor");
        // Leaves ok false, which the test checks before it plays anything.
        if (!monitor) return;
        // The device is chosen before the tap is attached and the recorder started, so that
        // recording begins on the monitor.
        static_cast<InputUnit*>(recorder.inputUnit())->setCurrentDevice(monitor->index);
        ok = recorder.attachTap({double(monitor->sampleRate), monitor->channelCount},
                                [this](const TappedBuffer& b) {
                                    float p = 0;
                                    for (std::int64_t i = 0; i < b.frameLength * b.channelCount; ++i) p = std::max(p, std::fabs(b.samples[i]));
                                    // Nothing else writes the peak, so with buffers arriving one
                                    // at a time a plain compare and store is enough.
                                    if (p > peak) peak = p;
                                }) &&
             recorder.start();
    }
    // The tap holds this object's address, and peak is destroyed before the recorder because it is
    // declared after it; the tap must therefore be gone first.
    ~Listener() { recorder.detachTap(); }
    PulseRecorder recorder;
    bool ok = false;
    std::atomic<float> peak{0};
};

TEST(CueSound, PlaysBothCuesOnTheOutputUnlessSoundsAreOff) {
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    InMemoryUserDefaults defaults;
    testing::LogCapture log;
    for (const char* name : {"ListeningStart", "ListeningEnd"}) {
        auto sink = server.addSink(name);
        ASSERT_TRUE(sink);
        CueSound cue(name, server.context(), defaults, *sink);
        ASSERT_TRUE(cue.isLoaded()) << name;
        Listener listener(server, *sink);
        ASSERT_TRUE(listener.ok);

        defaults.setBoolean(CueSound::soundsEnabledKey, false);
        cue.play();
        // Twice the 0.15 s of the start cue, enough for a wrongly played one to be heard.
        testing::spinFor(std::chrono::milliseconds(300));
        EXPECT_EQ(listener.peak, 0.0f) << name;

        defaults.remove(CueSound::soundsEnabledKey);
        cue.play();
        cue.play();  // a restart, not a second cue over the first
        // Half scale at 0.6 volume peaks near 0.3. Above 0.2 the cue is clearly audible, while two
        // copies in step would reach 0.6 and break the upper limit.
        ASSERT_TRUE(testing::waitUntil([&] { return listener.peak > 0.2f; })) << name;
        // The cues are made at half scale and played at 0.6.
        EXPECT_LT(listener.peak, 0.35f) << name;
    }
    EXPECT_TRUE(log.messages("OrvelleMac.sound").isEmpty());
}

}  // namespace
}  // namespace orvelle::speech
