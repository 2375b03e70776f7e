/*
 * Checks push-to-talk from watch report to callback, mostly with a fake watch and a manual clock,
 * so tap and hold times are exact. A test sets the defaults, calls make() and start(), then feeds
 * key sets through keys() and moves the clock. Telemetry reports are queued, so they need a
 * running event loop before they can be seen. The last test swaps in a real X11 watch and the
 * system clock.
 */
#include "input/shortcut/PushToTalk.h"

#include "core/UserDefaults.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11ModifierWatch.h"
#include "input/desktop/X11RawInput.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include "input/testsupport/FakeModifierWatch.h"
#include "input/testsupport/UserKeyboard.h"

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using namespace std::chrono_literals;
using K = ShortcutModifierKey;

using FakeWatch = testing::FakeModifierWatch;

// The callbacks capture `this`, so a Recorder must outlive the PushToTalk that uses it. An empty
// entry in `releases` is a release without a length.
struct Recorder {
    int presses = 0, locks = 0;
    std::vector<std::optional<double>> releases;
    PushToTalk::Callbacks callbacks() {
        return {[this] { ++presses; }, [this](std::optional<double> d) { releases.push_back(d); }, [this] { ++locks; }};
    }
};

struct PushToTalkTest : ::testing::Test {
    testing::ManualClock clock;
    InMemoryUserDefaults defaults;
    FakeWatch watch;
    Recorder rec;
    std::vector<std::pair<ShortcutTelemetryKey, bool>> reports;
    testing::LogCapture log;
    // Declared last and so destroyed first, while the watch its destructor calls is still alive.
    std::unique_ptr<PushToTalk> ptt;

    // Separate from the fixture's construction because PushToTalk reads its shortcut from the
    // defaults in its constructor.
    void make() {
        ptt = std::make_unique<PushToTalk>(rec.callbacks(), watch, clock, defaults,
                                              [this](ShortcutTelemetryKey k, bool live) { reports.emplace_back(k, live); });
    }
    // Calls the installed handler directly, so start() has to come first.
    void keys(ShortcutKeySet k, bool shift = false) { watch.handler(k, shift); }
};

TEST_F(PushToTalkTest, StartLogsAndInstallsOnce) {
    make();
    ptt->start();
    ptt->start();
    EXPECT_EQ(watch.installs, 1);
    EXPECT_TRUE(ptt->worksOutsideTheApp());
    const auto lines = log.messages("OrvelleMac.hotkey");
    // The second start() finds the watch installed and skips that step, but still writes its
    // summary line.
    EXPECT_EQ(lines.count("hot key started — accessibility=true inputMonitoring=true tap=true"), 2);
    EXPECT_EQ(lines.count("event tap installed — inputMonitoring=true"), 1);
    ptt->stop();
    EXPECT_FALSE(ptt->worksOutsideTheApp());
    EXPECT_FALSE(watch.isInstalled());
}

TEST_F(PushToTalkTest, HoldTapAndHandsFreeDriveTheCallbacks) {
    defaults.setString("dictationShortcut", "fn_command");
    defaults.setBoolean("mac.onboarding.complete", true);
    make();
    ptt->start();
    EXPECT_EQ(ptt->shortcut(), DictationShortcut::fnCommand);
    keys({K::fn, K::command}, true);
    EXPECT_EQ(ptt->lastEvent(), QString::fromUtf8("modifiers fn⌘⇧"));
    EXPECT_EQ(rec.presses, 0) << "shift blocks a press";
    // The same keys without shift now count as a press; they need not go up first.
    keys({K::fn, K::command});
    EXPECT_EQ(rec.presses, 1);
    EXPECT_TRUE(ptt->isHeld());
    EXPECT_EQ(ptt->keysDown(), (ShortcutKeySet{K::fn, K::command}));
    testing::waitUntil([&] { return !reports.empty(); }, 1s);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(ShortcutTelemetryKey::fnCommand, true));
    clock.advance(2s);
    // Letting go of one of the two keys is enough to end the hold, here after 2 s.
    keys({K::fn});
    ASSERT_EQ(rec.releases.size(), 1u);
    EXPECT_NEAR(*rec.releases[0], 2.0, 1e-6);
    EXPECT_FALSE(ptt->isHeld());

    // A lone tap: released 0.4 s after it was let go, with its length.
    keys({});
    keys({K::fn, K::command});
    // The tap lasts 100 ms and the wait for a second press runs 400 ms from its end: nothing at
    // 399 ms, the release 1 ms later. The reported length is 0.1 s, without the wait.
    clock.advance(100ms);
    keys({});
    EXPECT_EQ(rec.releases.size(), 1u);
    clock.advance(399ms);
    EXPECT_EQ(rec.releases.size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(rec.releases.size(), 2u);
    EXPECT_NEAR(*rec.releases[1], 0.1, 1e-6);

    // Double press locks; stop ends the lock as a release without length.
    keys({K::fn, K::command});
    clock.advance(100ms);
    keys({});
    // A gap of 100 ms lies within the 400 ms wait, so the next press locks and the first tap gives
    // no release of its own.
    clock.advance(100ms);
    keys({K::fn, K::command});
    EXPECT_EQ(rec.locks, 1);
    EXPECT_TRUE(ptt->isLocked());
    ptt->stop();
    ASSERT_EQ(rec.releases.size(), 3u);
    EXPECT_FALSE(rec.releases[2]);
    EXPECT_FALSE(ptt->isHeld());
    EXPECT_FALSE(ptt->isLocked());
    EXPECT_TRUE(ptt->keysDown().empty());
    const auto lines = log.messages("OrvelleMac.hotkey");
    EXPECT_TRUE(lines.contains("shortcut pressed twice — hands-free"));
    // One line for the long hold, one for the lone tap and one for the lock ended by stop().
    EXPECT_EQ(lines.count("shortcut let go — ending capture"), 3);
}

TEST_F(PushToTalkTest, SuspendedRecordingAbandonAndShortcutChanges) {
    make();
    ptt->start();
    ptt->setSuspended(true);
    // With empty defaults the shortcut is fn alone.
    keys({K::fn});
    EXPECT_EQ(rec.presses, 0);
    // Suspension stops the capture, not the display of keys.
    EXPECT_EQ(ptt->keysDown(), (ShortcutKeySet{K::fn}));
    clock.advance(1s);
    // The hold machine still saw a press, but isHeld_ stayed false, so its release is dropped.
    keys({});
    EXPECT_TRUE(rec.releases.empty());
    ptt->setSuspended(false);
    // Gives a wrongly queued report the chance to arrive; without this the check would pass for
    // lack of an event loop.
    testing::spinFor(10ms);
    EXPECT_TRUE(reports.empty()) << "no telemetry while suspended";

    keys({K::fn});
    EXPECT_EQ(rec.presses, 1);
    // Still zero right after the press, which shows that the report is queued and not sent from
    // within the key handler.
    EXPECT_EQ(reports.size(), 0u);
    testing::waitUntil([&] { return !reports.empty(); }, 1s);
    EXPECT_EQ(reports.at(0).second, false) << "tutorial until onboarding is done";
    ptt->abandonHold();
    EXPECT_FALSE(ptt->isHeld());
    // The key is still down after the abandoned hold, so this repeat must not start another.
    keys({K::fn});
    clock.advance(1s);
    keys({});
    EXPECT_TRUE(rec.releases.empty()) << "abandoned: no release";
    keys({K::fn});
    EXPECT_EQ(rec.presses, 2) << "a fresh press after the keys went up";

    const auto before = ptt->hold();
    // Already the shortcut in force, so the call returns early and the running hold is untouched.
    ptt->setShortcut(DictationShortcut::fn);
    EXPECT_EQ(ptt->hold(), before);
    // The hold from the second press is still running; changing the shortcut ends it as a release
    // without a length.
    ptt->setShortcut(DictationShortcut::controlOption);
    ASSERT_EQ(rec.releases.size(), 1u);
    EXPECT_FALSE(rec.releases[0]);
    EXPECT_EQ(ptt->hold(), ShortcutHold(DictationShortcut::controlOption));

    ptt->setRecordingShortcut(true);
    const QString last = ptt->lastEvent();
    // Dropped at the top of modifiersChanged(), so neither the press count nor the last event
    // moves.
    keys({K::control, K::option});
    EXPECT_EQ(rec.presses, 2);
    EXPECT_EQ(ptt->lastEvent(), last);
    ptt->setRecordingShortcut(false);
    // The same keys count as a fresh press, as the hold machine was not told of them during
    // recording.
    keys({K::control, K::option});
    EXPECT_EQ(rec.presses, 3);
}

TEST_F(PushToTalkTest, TrustPollInstallsTheWatchOnceItIsAllowed) {
    watch.permitted = false;
    make();
    ptt->start();
    EXPECT_FALSE(ptt->worksOutsideTheApp());
    ptt->requestAccessibility();
    // Two polls pass without permission, so no install is tried; the third, after it is granted,
    // succeeds.
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(watch.installs, 0);
    watch.permitted = true;
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(watch.installs, 1);
    EXPECT_TRUE(ptt->worksOutsideTheApp());
    // Well past the install, so a poll left running would show in the pending count.
    clock.advance(std::chrono::seconds(70));
    EXPECT_EQ(watch.installs, 1);
    EXPECT_EQ(clock.pendingCount(), 0u) << "the poll ends once the watch is there";
}

// The real watch: XTest presses of Right Control (the fn key here) travel through the X server's raw
// events to the hold machine.
TEST(PushToTalkOnX11, RightControlHeldThroughXInput2) {
    X11Connection x;
    ASSERT_TRUE(x.isOpen());
    X11RawInput raw(x);
    ASSERT_TRUE(raw.isWatching());
    X11ModifierWatch watch(raw);
    SystemClock clock;
    InMemoryUserDefaults defaults;
    Recorder rec;
    PushToTalk ptt(rec.callbacks(), watch, clock, defaults, [](ShortcutTelemetryKey, bool) {});
    ptt.start();

    testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    user.down("Control_R");
    // The key press reaches the watch through the X server and the event loop, so the test waits
    // for it, up to 5 s.
    ASSERT_TRUE(testing::waitUntil([&] { return rec.presses == 1; }, 5s));
    EXPECT_EQ(ptt.keysDown(), (ShortcutKeySet{K::fn}));
    // Holds for 350 ms of real time; the check below asks for more than 0.3 s, which leaves slack
    // for delivery delays.
    testing::spinFor(350ms);
    user.up("Control_R");
    ASSERT_TRUE(testing::waitUntil([&] { return rec.releases.size() == 1; }, 5s));
    EXPECT_GT(*rec.releases[0], 0.3);
}

}  // namespace
}  // namespace orvelle::input
