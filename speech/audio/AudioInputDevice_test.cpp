/*
 * Checks how a sound source is sorted into external, built-in or virtual, and what the device
 * reads answer with a test server and without one. The first test works on plain PulseSource
 * values and needs no server. The server tests add sources to a PulseTestServer and read them back
 * through its reads. The last test builds a context that cannot connect and looks at the empty
 * answers and the captured log lines.
 */
#include "speech/audio/AudioInputDevice.h"
#include "speech/audio/InputDeviceWatch.h"

#include "speech/audio/testsupport/PulseTestServer.h"
#include "testing/LogCapture.h"

#include <pulse/def.h>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace orvelle::speech {
namespace {

using Kind = AudioInputDevice::Kind;

// The hints in a row can disagree, and the rows fix which one wins: a headset port type beats the
// form factor "internal", and a monitor or a remapped source is virtual even with a pci or usb
// bus. Class "sound" with an unknown bus is not enough for a real kind.
TEST(AudioInputDevice, KindAndWirelessFromTheSourceProperties) {
    struct Case {
        const char* what;
        PulseSource source;
        Kind kind;
        bool wireless;
    };
    auto src = [](QString cls, QString bus, QString form, QString port = {}, int portType = 0) {
        PulseSource s;
        s.deviceClass = cls;
        s.bus = bus;
        s.formFactor = form;
        s.activePortName = port;
        s.activePortType = portType;
        return s;
    };
    PulseSource monitor = src("monitor", "pci", "internal");
    monitor.isMonitor = true;
    PulseSource remap = src("filter", "usb", "");
    remap.masterDevice = "alsa_input.usb";
    const Case cases[] = {
        {"usb microphone", src("sound", "usb", "microphone"), Kind::external, false},
        {"webcam", src("sound", "usb", "webcam"), Kind::external, false},
        {"bluetooth headset", src("sound", "bluetooth", "headset"), Kind::external, true},
        {"laptop microphone", src("sound", "pci", "internal", "analog-input-internal-mic"), Kind::builtIn, false},
        {"board audio without form factor", src("sound", "pci", ""), Kind::builtIn, false},
        {"headset in the jack", src("sound", "pci", "internal", "analog-input-headset-mic", PA_DEVICE_PORT_TYPE_HEADSET),
         Kind::external, false},
        {"microphone in the jack", src("sound", "pci", "", "analog-input-mic", PA_DEVICE_PORT_TYPE_MIC), Kind::external, false},
        {"monitor of an output", monitor, Kind::virtual_, false},
        {"remapped source", remap, Kind::virtual_, false},
        {"null or generated source", src("abstract", "", ""), Kind::virtual_, false},
        {"transport unknown", src("sound", "", ""), Kind::virtual_, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioInputDevice::kindOf(c.source), c.kind) << c.what;
        EXPECT_EQ(AudioInputDevice::isWirelessSource(c.source), c.wireless) << c.what;
    }
    EXPECT_EQ(AudioInputDevice::kindFromRaw(1), Kind::builtIn);
    // 3 is the first raw value past virtual_ = 2; it gives no kind instead of an enum value
    // without a name.
    EXPECT_FALSE(AudioInputDevice::kindFromRaw(3));
    EXPECT_LT(Kind::external, Kind::builtIn);
    EXPECT_LT(Kind::builtIn, Kind::virtual_);
}

TEST(AudioInputDevice, ReadsTheServersSources) {
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    auto usb = server.addSine("usbmic", 44100, "device.bus=usb device.class=sound device.description=\"Desk Mic\"");
    auto nothing = server.addNull("silence", 32000, 2);
    ASSERT_TRUE(usb && nothing);

    EXPECT_EQ(usb->name, "Desk Mic");
    EXPECT_EQ(usb->kind, Kind::external);
    EXPECT_FALSE(usb->isWireless);
    EXPECT_EQ(nothing->kind, Kind::virtual_);
    const auto& reads = server.reads();
    // The defaulted operator== compares all five fields, so describe must agree with addSine's
    // answer in each of them.
    EXPECT_EQ(reads.describe(usb->id), *usb);
    EXPECT_EQ(reads.inputChannelCount(nothing->id), 2u);
    EXPECT_EQ(reads.nominalSampleRate(usb->id), 44100.0);

    auto listed = reads.listInputDevices();
    // find gives end() for an absent device, so its position is then listed.size(); the assertion
    // below uses this to prove that the source is listed before positions are compared.
    auto at = [&](const AudioInputDevice& d) { return std::find(listed.begin(), listed.end(), d) - listed.begin(); };
    ASSERT_LT(at(*usb), qsizetype(listed.size()));
    EXPECT_LT(at(*usb), at(*nothing));  // the server's order: the older first

    // A source that went away: the fallbacks.
    const auto gone = usb->id;
    ASSERT_TRUE(server.remove(*usb));
    // The id asked for comes back unchanged although no source has it any more; the other fields
    // hold the fallbacks.
    EXPECT_EQ(reads.describe(gone), (AudioInputDevice{gone, "", "Microphone", Kind::virtual_, false}));
    EXPECT_EQ(reads.inputChannelCount(gone), 0u);
    EXPECT_FALSE(reads.nominalSampleRate(gone));
}

TEST(AudioInputDevice, DefaultInputIsTheServersDefaultSource) {
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    auto mic = server.addSine("defaultmic", 48000, "device.bus=usb device.class=sound");
    ASSERT_TRUE(mic);
    ASSERT_TRUE(server.context().setDefaultSource(mic->uid));
    EXPECT_EQ(server.reads().defaultInput(), *mic);
}

TEST(AudioInputDevice, NoServerMeansNoDevicesAndAnErrorLine) {
    // The variable is process-wide, so it is set only while the context is built and removed
    // before anything else can connect through it.
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvelle/native");
    PulseContext nowhere;
    qunsetenv("PULSE_SERVER");
    PulseInputDeviceReads reads(nowhere);
    testing::LogCapture log;
    EXPECT_FALSE(nowhere.isReady());
    EXPECT_TRUE(reads.listInputDevices().empty());
    EXPECT_FALSE(reads.defaultInput());
    // Exactly one line: the empty device list is silent, and only the missing default input is an
    // error.
    ASSERT_EQ(log.messages("VoiceAudio.AudioInputDevice").size(), 1);
    EXPECT_TRUE(log.messages("VoiceAudio.AudioInputDevice").front().startsWith("no default input device: status "));
    // A watch without a server lists nothing and says why it cannot listen, once per change it watches.
    auto watch = InputDeviceWatch::create(nowhere, reads);
    EXPECT_TRUE(watch->devices().empty());
    watch->startListening();
    watch->startListening();
    // Two startListening calls still give two lines, not four.
    EXPECT_EQ(log.messages("VoiceAudio.InputDeviceWatch"),
              (QStringList{"could not watch property 2: status 6", "could not watch property 128: status 6"}));
}

}  // namespace
}  // namespace orvelle::speech
