/*
 * Checks the two orders, the stored choice and the holding back of changes during a recording.
 * Most tests script the device list but let a test server send the notifications, so a change
 * travels through the watch, its thread and the queued call to the main thread. The last test uses
 * the server's own sources instead. Revision numbers serve as the count of publications.
 */
#include "speech/audio/Microphones.h"

#include "core/UserDefaults.h"
#include "speech/audio/InputDeviceWatch.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "speech/audio/testsupport/ScriptedReads.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace orvelle::speech {
namespace {

using Kind = AudioInputDevice::Kind;

QStringList uidsInMicrophones(const std::vector<AudioInputDevice>& devices) {
    QStringList out;
    for (const auto& d : devices) out.append(d.uid);
    return out;
}

// The list over scripted devices; a change reaches it the product's way, through a notification of the
// real server (a source made and removed), after the script has changed.
struct Rig {
    Rig() {
        reads.set({{1, "zeta", "zeta mic", Kind::external, false},
                   {2, "builtin", "Built-in Microphone", Kind::builtIn, false},
                   {3, "loop", "Loopback", Kind::virtual_, false},
                   {4, "alpha", "Alpha Mic", Kind::external, false}});
        // The watch lists the devices when it is created, so the script has to be set before this.
        watch = InputDeviceWatch::create(server.context(), reads);
    }
    // Changes the devices and waits until the list has rebuilt from them.
    bool change(std::vector<AudioInputDevice> devices, Microphones& list) {
        QStringList expected;
        for (const auto& d : devices)
            if (d.kind != Kind::virtual_) expected.append(d.uid);
        // The script changes before the server is poked; otherwise the rescan could find the old
        // devices and report nothing.
        reads.set(std::move(devices));
        auto poke = server.addNull("poke");
        if (!poke || !server.remove(*poke)) return false;
        // The rebuild is queued to this thread, so the wait has to let the event loop run.
        return testing::waitUntil([&] {
            auto now = uidsInMicrophones(list.listed());
            // Both sides are sorted because only the set of devices matters here; each test checks
            // the order itself.
            std::sort(now.begin(), now.end());
            auto want = expected;
            std::sort(want.begin(), want.end());
            return now == want;
        });
    }

    // The reads outlive the server's notifications, which may be using them until the server goes.
    testing::ScriptedReads reads;
    testing::PulseTestServer server;
    std::shared_ptr<InputDeviceWatch> watch;
    InMemoryUserDefaults defaults;
    testing::ManualClock clock;
};

TEST(Microphones, RanksAndListsTheNonVirtualDevices) {
    Rig rig;
    ORV_REQUIRE_PULSE(rig.server);
    rig.defaults.setStringList(Microphones::lastWorkingKey, {"builtin", "alpha"});
    rig.defaults.setString(Microphones::chosenKey, "loop");  // a virtual choice is never listed
    Microphones list(rig.watch, rig.defaults, rig.clock);
    // The constructor's own refresh is revision 1, and it is not a reported change, so there is no
    // change time yet.
    EXPECT_EQ(list.revision(), 1);
    EXPECT_EQ(list.lastChangedAt(), std::nullopt);
    // "alpha" is in the last-working list and "zeta" is not, so it leads the external ones.
    // "builtin" worked more recently than either but stays behind them by kind.
    EXPECT_EQ(uidsInMicrophones(list.ranked()), (QStringList{"alpha", "zeta", "builtin"}));
    EXPECT_EQ(uidsInMicrophones(list.listed()), (QStringList{"alpha", "zeta", "builtin"}));

    Microphones::setChosenUID(rig.defaults, QString("builtin"));
    list.refresh();
    EXPECT_EQ(list.revision(), 2);
    EXPECT_EQ(uidsInMicrophones(list.ranked()), (QStringList{"builtin", "alpha", "zeta"}));
    // The choice moves a device in the recording order only; the menu order stays by kind and
    // name.
    EXPECT_EQ(uidsInMicrophones(list.listed()), (QStringList{"alpha", "zeta", "builtin"}));
    Microphones::setChosenUID(rig.defaults, QString(""));
    // An empty uid removes the key rather than storing an empty string.
    EXPECT_FALSE(rig.defaults.contains(Microphones::chosenKey));
    Microphones::setChosenUID(rig.defaults, QString("zeta"));
    Microphones::setChosenUID(rig.defaults, std::nullopt);
    EXPECT_FALSE(rig.defaults.contains(Microphones::chosenKey));
}

TEST(Microphones, NamesEqualButForCaseKeepTheDeviceOrder) {
    Rig rig;
    ORV_REQUIRE_PULSE(rig.server);
    rig.reads.set({{1, "b", "Desk mic", Kind::builtIn, false}, {2, "c", "desk MIC", Kind::external, false},
                   {3, "a", "Desk Mic", Kind::external, false}, {4, "d", "Ärger", Kind::external, false}});
    // The rig's own watch still holds the devices it listed at its creation, so this test needs
    // one made after the new script.
    auto watch = InputDeviceWatch::create(rig.server.context(), rig.reads);
    const QLocale previous;
    // The collator takes the default locale when the list refreshes in its constructor, so German
    // has to be set just around that line and is put back right after.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Microphones list(watch, rig.defaults, rig.clock);
    QLocale::setDefault(previous);
    // The user's collation: "Ä" sorts with "A", case is ignored, and ties keep the device order.
    EXPECT_EQ(uidsInMicrophones(list.listed()), (QStringList{"d", "c", "a", "b"}));
}

TEST(Microphones, ChangesDuringARecordingArePublishedOnceWhenItEnds) {
    Rig rig;
    ORV_REQUIRE_PULSE(rig.server);
    Microphones list(rig.watch, rig.defaults, rig.clock);
    int notified = 0;
    QObject::connect(&list, &Microphones::revisionChanged, [&] { ++notified; });
    list.setCapturing(false);  // nothing held back: nothing published
    list.setCapturing(true);
    EXPECT_EQ(list.revision(), 1);

    rig.defaults.setString(Microphones::chosenKey, "usb");  // chosen, then unplugged: stays stored
    // Moves the clock so that the change gets a time different from the start.
    rig.clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(rig.change({{2, "builtin", "Built-in Microphone", Kind::builtIn, false},
                            {5, "usb", "USB Mic", Kind::external, false}}, list));
    // The lists follow at once during a recording, although the revision stands still.
    EXPECT_EQ(uidsInMicrophones(list.ranked()), (QStringList{"usb", "builtin"}));
    EXPECT_EQ(list.lastChangedAt(), rig.clock.now());
    ASSERT_TRUE(rig.change({{2, "builtin", "Built-in Microphone", Kind::builtIn, false}}, list));
    // Two changes have arrived by now, and both are held back.
    EXPECT_EQ(list.revision(), 1);
    EXPECT_EQ(notified, 0);

    list.setCapturing(false);
    // The two held changes make one step, from 1 to 2.
    EXPECT_EQ(list.revision(), 2);
    EXPECT_EQ(notified, 1);
    list.setCapturing(false);
    // The pending flag was cleared by the publication, so ending again publishes nothing.
    EXPECT_EQ(list.revision(), 2);
    EXPECT_EQ(rig.defaults.string(Microphones::chosenKey), QString("usb"));

    // The chosen microphone comes back: first again, and published at once.
    ASSERT_TRUE(rig.change({{2, "builtin", "Built-in Microphone", Kind::builtIn, false},
                            {6, "usb", "USB Mic", Kind::external, false}}, list));
    EXPECT_EQ(uidsInMicrophones(list.ranked()), (QStringList{"usb", "builtin"}));
    // Adding and removing the poke source can cause several rescans, but only the first finds a
    // new list, so the revision rises by one.
    EXPECT_EQ(list.revision(), 3);
}

TEST(Microphones, FollowsTheServersSources) {
    testing::PulseTestServer server;
    ORV_REQUIRE_PULSE(server);
    auto watch = InputDeviceWatch::create(server.context(), server.reads());
    InMemoryUserDefaults defaults;
    testing::ManualClock clock;
    Microphones list(watch, defaults, clock);
    auto mic = server.addSine("listed", 48000, "device.bus=usb device.class=sound");
    // A null sink brings a monitor source with it, which must not show up as a microphone.
    auto loop = server.addNull("virtual");
    ASSERT_TRUE(mic && loop);
    auto has = [](const std::vector<AudioInputDevice>& devices, const QString& uid) {
        return std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
    };
    ASSERT_TRUE(testing::waitUntil([&] { return has(list.listed(), mic->uid); }));
    EXPECT_TRUE(has(list.ranked(), mic->uid));
    // The null sink was added after the microphone, so this also relies on virtual devices being
    // filtered out at each refresh.
    EXPECT_FALSE(has(list.listed(), loop->uid));
    EXPECT_TRUE(list.lastChangedAt());
    ASSERT_TRUE(server.remove(*mic));
    ASSERT_TRUE(testing::waitUntil([&] { return !has(list.listed(), mic->uid); }));
}

}  // namespace
}  // namespace orvelle::speech
