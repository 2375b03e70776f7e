/*
 * Drives CaptureDeviceChoice against a fake engine box and fake device reads, with a built-in
 * device 1 at 48000 Hz and a USB device 2 at 44100 Hz. Each case changes one or two facts in the
 * fakes, calls one method, then checks the returned id or format, the recorded set calls and the
 * exact log lines. Time is simulated, so even the timeout case does not wait.
 */
#include "speech/audio/CaptureDeviceChoice.h"

#include "speech/audio/testsupport/FakeAudio.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace orvelle::speech {
namespace {

using testing::FakeEngineBox;
using testing::FakeInputDeviceReads;

const QString categoryInCaptureDeviceChoice = QStringLiteral("VoiceAudio.CaptureEngine");

// The box starts on device 1, which is why the fallback case returns to it. clock and reads are
// declared before choice because members are built in that order and choice keeps references to
// both.
struct Fixture {
    Fixture() {
        reads.devices[1] = {{1, "builtin", "Built-in", AudioInputDevice::Kind::builtIn, false}, 1, 48000};
        reads.devices[2] = {{2, "usb", "USB Mic", AudioInputDevice::Kind::external, false}, 1, 44100};
        box.formats[1] = {48000, 1};
        box.formats[2] = {44100, 1};
    }
    AudioInputDevice device(std::uint32_t id) const { return reads.devices.at(id).device; }
    // The box is read when the function is called, not when it is made, so a device switch inside
    // the tested method shows up in the next read.
    std::function<AudioFormat()> hardware() { return [this] { return box.hardwareFormat(); }; }
    std::function<AudioFormat()> client() { return [this] { return box.clientFormat(); }; }

    testing::ManualClock clock;
    int sleeps = 0;
    FakeInputDeviceReads reads;
    FakeEngineBox box;
    // Each sleep moves the manual clock by the time asked for, so the deadline arrives after the
    // right number of looks.
    CaptureDeviceChoice choice{reads, clock, [this](Duration d) {
                                   ++sleeps;
                                   clock.advance(d);
                               }};
    testing::LogCapture log;
};

TEST(CaptureDeviceChoice, SelectingTheChosenDevice) {
    {
        Fixture f;  // no device: nothing happens
        EXPECT_EQ(f.choice.selectChosenDevice(std::nullopt, &f.box, f.hardware()), std::nullopt);
        EXPECT_TRUE(f.box.calls.isEmpty());
    }
    {
        Fixture f;  // no unit
        EXPECT_EQ(f.choice.selectChosenDevice(f.device(2), nullptr, f.hardware()), std::nullopt);
        EXPECT_EQ(f.log.messages(categoryInCaptureDeviceChoice), QStringList{"input node has no audio unit; recording on the system's choice"});
    }
    {
        Fixture f;  // already on it: pinned silently
        f.box.current = 2;
        EXPECT_EQ(f.choice.selectChosenDevice(f.device(2), &f.box, f.hardware()), 2u);
        // The unit was read but not set; calls records the sets alone, so an empty list proves
        // that the unit was left as it was.
        EXPECT_TRUE(f.box.calls.isEmpty());
        EXPECT_TRUE(f.log.messages(categoryInCaptureDeviceChoice).isEmpty());
    }
    {
        Fixture f;  // the system's default while the unit cannot be read: pinned without setting
        f.reads.defaultId = 2;
        f.box.currentReadStatus = -1;
        EXPECT_EQ(f.choice.selectChosenDevice(f.device(2), &f.box, f.hardware()), 2u);
        EXPECT_TRUE(f.box.calls.isEmpty());
    }
    {
        Fixture f;  // set and usable
        EXPECT_EQ(f.choice.selectChosenDevice(f.device(2), &f.box, f.hardware()), 2u);
        EXPECT_EQ(f.box.calls, QStringList{"set 2"});
        EXPECT_EQ(f.log.messages(categoryInCaptureDeviceChoice), QStringList{"MIC: engine now on USB Mic"});
    }
    {
        Fixture f;  // refused
        // The number is the status the box returns for a set of device 2; it reappears in the log
        // line.
        f.box.refuse[2] = 5;
        EXPECT_EQ(f.choice.selectChosenDevice(f.device(2), &f.box, f.hardware()), std::nullopt);
        EXPECT_EQ(f.log.messages(categoryInCaptureDeviceChoice), QStringList{"could not select USB Mic: status 5"});
    }
    {
        Fixture f;  // accepted but unusable: back to the previous device, which is pinned
        // A rate of 0 makes the format unusable although the box accepts the device.
        f.box.formats[2] = {0, 1};
        EXPECT_EQ(f.choice.selectChosenDevice(f.device(2), &f.box, f.hardware()), 1u);
        // The order matters: the new device is tried first, and only its unusable format brings
        // the old one back.
        EXPECT_EQ(f.box.calls, (QStringList{"set 2", "set 1"}));
        EXPECT_EQ(f.log.messages(categoryInCaptureDeviceChoice), QStringList{"USB Mic cannot be recorded from; staying on the previous device"});
    }
}

TEST(CaptureDeviceChoice, ProbingReadiness) {
    Fixture f;
    f.box.current = 1;  // the bus still runs the built-in's 48000 Hz
    // The bus is at 48000 Hz and the microphone at 44100 Hz, so the bus has not switched yet.
    EXPECT_EQ(f.choice.probeReadiness(f.device(2), f.hardware(), f.client()), std::nullopt);
    f.reads.devices[2].nominalRate = 48000;
    // 0.4 Hz away from the nominal 48000, inside the 1 Hz tolerance. The probe returns the bus's
    // own 48000.4, not the nominal rate.
    f.box.formats[1] = {48000.4, 2};
    EXPECT_EQ(f.choice.probeReadiness(f.device(2), f.hardware(), f.client()), (AudioFormat{48000.4, 2}));
    // No input channels: not ready, even though the rates still match.
    f.reads.devices[2].channels = 0;
    EXPECT_EQ(f.choice.probeReadiness(f.device(2), f.hardware(), f.client()), std::nullopt);
    // None of the probes so far logs anything, since a look that finds nothing is normal while
    // waiting.
    EXPECT_TRUE(f.log.messages(categoryInCaptureDeviceChoice).isEmpty());

    f.reads.devices[2].channels = 1;
    // The client format is now 3900.4 Hz off. The probe still succeeds with the hardware's format
    // and adds one line, in which the rates are cut to whole numbers.
    f.box.clientOverride = AudioFormat{44100, 1};
    EXPECT_EQ(f.choice.probeReadiness(f.device(2), f.hardware(), f.client()), (AudioFormat{48000.4, 2}));
    EXPECT_EQ(f.log.messages(categoryInCaptureDeviceChoice), QStringList{"MIC: the node's client format still says 44100 Hz; tapping the hardware's 48000 Hz"});
}

TEST(CaptureDeviceChoice, WaitingUntilReady) {
    {
        Fixture f;  // ready at once: no line
        EXPECT_EQ(f.choice.waitUntilReady(f.device(1), f.hardware(), f.client()), (AudioFormat{48000, 1}));
        EXPECT_EQ(f.sleeps, 0);
        EXPECT_TRUE(f.log.messages(categoryInCaptureDeviceChoice).isEmpty());
    }
    {
        Fixture f;  // ready on the third look
        f.box.current = 1;
        int looks = 0;
        // One look reads the hardware format once, so the third call is the third look: 48000
        // fails twice against the nominal 44100, then 44100 matches.
        auto hardware = [&] { return ++looks >= 3 ? AudioFormat{44100, 1} : AudioFormat{48000, 1}; };
        // Keeps the client format equal to the final hardware rate; otherwise the mismatch line
        // would appear in the log as well.
        f.box.clientOverride = AudioFormat{44100, 1};
        EXPECT_EQ(f.choice.waitUntilReady(f.device(2), hardware, f.client()), (AudioFormat{44100, 1}));
        EXPECT_EQ(f.log.messages(categoryInCaptureDeviceChoice), QStringList{"MIC: USB Mic was ready after 3 looks"});
    }
    {
        Fixture f;  // never ready, rate unreadable
        // Without a nominal rate each probe ends before it reads the bus. The 48000 in the line
        // below is read once, after the deadline.
        f.reads.devices[2].nominalRate.reset();
        EXPECT_EQ(f.choice.waitUntilReady(f.device(2), f.hardware(), f.client()), std::nullopt);
        EXPECT_EQ(f.sleeps, 12);  // 13 looks within 0.3 s
        EXPECT_EQ(f.log.messages(categoryInCaptureDeviceChoice),
                  QStringList{"MIC: USB Mic never became an input — device says unreadable Hz, hardware bus says 48000 Hz"});
    }
}

}  // namespace
}  // namespace orvelle::speech
