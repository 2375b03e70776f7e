#include "notch/X11NotchInputMonitor.h"

#include "input/desktop/GlobalInputMonitor.h"
#include "input/desktop/OwnWindowsInputMonitor.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11OwnWindows.h"
#include "input/desktop/X11RawInput.h"
#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/UserKeyboard.h"
#include "input/text/FocusedElementProbe.h"
#include "input/text/Selection.h"
#include "core/UserDefaults.h"
#include "notch/NotchPanel.h"
#include "notch/FieldSelectionProbe.h"
#include "notch/NotchScreenInfo.h"
#include "notch/testsupport/FakeNotchDictation.h"
#include "notch/testsupport/FakeNotchPlatform.h"
#include "notch/testsupport/FixedMeasurer.h"
#include "notch/testsupport/PanelModels.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QClipboard>
#include <QGuiApplication>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <vector>

namespace orvelle::notch {
namespace {

using namespace std::chrono_literals;
using Kind = NotchCaretEvent::Kind;
using Key = NotchCaretEvent::Key;

// The strip's monitors over the test session's real X server, with the user's input made by XTest.
struct Feed {
    input::X11Connection x;
    input::X11RawInput raw{x};
    input::X11GlobalInputMonitor desktop{raw};
    input::X11OwnWindows own{x};
    input::OwnWindowsInputMonitor input{desktop, [this] { return own.pointerInside(); }};
    testing::ManualClock clock;
    bool keyboardOurs = false;
    X11NotchInputMonitor monitor{{input, clock, 400ms, 1.0, [] { return QPointF(-1, -1); }, [this] { return keyboardOurs; }}};
    testing::UserKeyboard user;
    std::vector<NotchCaretEvent> caret;
    std::unique_ptr<NotchMonitorHandle> caretWatch;

    bool ready() const { return raw.isWatching() && user.isOpen(); }
    void watchCaret() {
        caretWatch = monitor.watchCaret([this](const NotchCaretEvent& e) { caret.push_back(e); });
    }
    // Clicks the left button at a point and waits for its release to come through.
    bool clickAt(int x, int y) {
        user.moveTo(x, y);
        if (!testing::waitUntil([&] { return monitor.pointer() == QPointF(x, y); }, 5s)) return false;
        return pressAndRelease(1);
    }
    bool pressAndRelease(int button) {
        const size_t before = caret.size();
        user.press(button);
        user.release(button);
        // A marker key after the buttons: once it is in, everything before it is.
        user.tap("x");
        return testing::waitUntil([&] { return caret.size() > before && caret.back().kind == Kind::keyDown; }, 5s);
    }
};

TEST(X11NotchInputMonitor, PointerMovesAreReportedWithThePosition) {
    Feed f;
    ASSERT_TRUE(f.ready());
    EXPECT_EQ(f.monitor.pointer(), QPointF(-1, -1)) << "the fallback until an event says where the pointer is";
    int moves = 0;
    auto watch = f.monitor.watchPointer([&] { ++moves; });
    ASSERT_TRUE(watch);
    f.user.moveTo(200, 100);
    ASSERT_TRUE(testing::waitUntil([&] { return f.monitor.pointer() == QPointF(200, 100); }, 5s));
    EXPECT_GT(moves, 0);

    // Removing the handle removes the monitor.
    watch.reset();
    const int seen = moves;
    auto other = f.monitor.watchPointer([] {});
    f.user.moveTo(220, 110);
    ASSERT_TRUE(testing::waitUntil([&] { return f.monitor.pointer() == QPointF(220, 110); }, 5s));
    EXPECT_EQ(moves, seen);
}

TEST(X11NotchInputMonitor, PressesCountClicksFromTheDoubleClickInterval) {
    Feed f;
    ASSERT_TRUE(f.ready());
    f.watchCaret();

    ASSERT_TRUE(f.clickAt(300, 300));
    f.clock.advance(150ms);
    ASSERT_TRUE(f.pressAndRelease(1));  // a double click
    f.clock.advance(150ms);
    ASSERT_TRUE(f.pressAndRelease(1));  // a triple click
    f.clock.advance(401ms);
    ASSERT_TRUE(f.pressAndRelease(1));  // too late: a single click again
    f.clock.advance(100ms);
    ASSERT_TRUE(f.clickAt(320, 300));   // in time, but elsewhere
    ASSERT_TRUE(f.pressAndRelease(3));

    std::vector<std::pair<Kind, int>> presses;
    for (const auto& e : f.caret)
        if (e.kind != Kind::keyDown) presses.emplace_back(e.kind, e.clickCount);
    const std::vector<std::pair<Kind, int>> expected{
        {Kind::leftDown, 1}, {Kind::leftUp, 1}, {Kind::leftDown, 2}, {Kind::leftUp, 2},
        {Kind::leftDown, 3}, {Kind::leftUp, 3}, {Kind::leftDown, 1}, {Kind::leftUp, 1},
        {Kind::leftDown, 1}, {Kind::leftUp, 1}, {Kind::rightDown, 1}};
    EXPECT_EQ(presses, expected);
}

TEST(X11NotchInputMonitor, KeysAreReducedToTheSelectingKinds) {
    Feed f;
    ASSERT_TRUE(f.ready());
    f.watchCaret();
    struct Case {
        std::vector<const char*> held;
        const char* key;
        Key expected;
        bool shift, commandHeld, commandOnly;
    };
    const std::vector<Case> cases{
        {{"Shift_L"}, "Right", Key::returnOrArrow, true, false, false},
        {{}, "Left", Key::returnOrArrow, false, false, false},
        {{}, "Return", Key::returnOrArrow, false, false, false},
        {{"Shift_L"}, "KP_Enter", Key::returnOrArrow, true, false, false},
        {{"Control_L"}, "a", Key::selectAllLetter, false, true, true},
        {{"Control_L", "Shift_L"}, "a", Key::other, true, true, false},
        {{"Control_L"}, "c", Key::other, false, true, true},
        {{}, "a", Key::other, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const size_t before = f.caret.size();
        f.user.chord(c.held, c.key);
        // Modifiers alone are no key presses: exactly one event per case.
        ASSERT_TRUE(testing::waitUntil([&] { return f.caret.size() == before + 1; }, 5s));
        const auto& e = f.caret.back();
        EXPECT_EQ(e.kind, Kind::keyDown);
        EXPECT_EQ(e.key, c.expected);
        EXPECT_EQ(e.shift, c.shift);
        EXPECT_EQ(e.commandHeld, c.commandHeld);
        EXPECT_EQ(e.commandOnly, c.commandOnly);
    }
}

// A window of "ours", made on a connection of its own as the toolkit makes its windows.
struct OwnWindow {
    Display* display = XOpenDisplay(nullptr);
    Window id = 0;
    explicit OwnWindow(QRect at) {
        if (!display) return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        id = XCreateWindow(display, DefaultRootWindow(display), at.x(), at.y(), unsigned(at.width()), unsigned(at.height()), 0,
                           CopyFromParent, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, id);
        XSync(display, False);
    }
    ~OwnWindow() {
        if (display) XCloseDisplay(display);
    }
};

TEST(X11NotchInputMonitor, InputThatLandsOnUsIsNotAClickElsewhere) {
    Feed f;
    ASSERT_TRUE(f.ready());
    OwnWindow strip(QRect(500, 0, 200, 40));
    ASSERT_TRUE(strip.id);
    f.own.add(strip.id);
    f.watchCaret();
    int elsewhere = 0;
    auto clicks = f.monitor.watchClicks([&] { ++elsewhere; });

    ASSERT_TRUE(f.clickAt(550, 20));  // on our strip: neither a click elsewhere nor a caret event
    EXPECT_EQ(elsewhere, 0);
    ASSERT_EQ(f.caret.size(), 1u);
    EXPECT_EQ(f.caret[0].kind, Kind::keyDown);

    ASSERT_TRUE(f.clickAt(100, 20));
    EXPECT_EQ(elsewhere, 1);
    ASSERT_TRUE(f.pressAndRelease(3));
    EXPECT_EQ(elsewhere, 2);

    // Keys typed while we have the keyboard are ours too; a sentinel click shows they came through.
    f.keyboardOurs = true;
    const size_t before = f.caret.size();
    f.user.tap("Right");
    f.user.press(3);
    f.user.release(3);
    ASSERT_TRUE(testing::waitUntil([&] { return elsewhere == 3; }, 5s));
    ASSERT_EQ(f.caret.size(), before + 1);
    EXPECT_EQ(f.caret.back().kind, Kind::rightDown);
}

// The strip shown after onboarding, on one screen, over a monitor and a selection probe.
struct ShownStrip {
    InMemoryUserDefaults defaults;
    testing::FakeNotchDictation dictation;
    testing::FixedMeasurer measurer;
    testing::FakeScreens screens;
    ConfiguredNotchScreenInfo screenInfo;
    testing::PanelModels models;
    NotchPanel panel;
    ShownStrip(Clock& clock, NotchInputMonitor& monitor, NotchSelectionProbe& probe)
        : models(defaults, clock),
          panel({clock, defaults, dictation, measurer, screens, screenInfo, monitor, probe, models.translation,
                 models.languages, models.preferences, [] { return std::make_unique<testing::FakePanelSurface>(); },
                 [] { return std::make_unique<testing::FakeCoachSurface>(); }}) {
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        screens.list = {{1, QRectF(0, 0, 1920, 1080), 0, true, {}}};
        panel.show();
    }
};

// The panel over the real feed: a drag in another application asks whether it selected editable text; a
// click that stays put does not.
TEST(X11NotchInputMonitor, ARealDragMakesTheStripLookForASelection) {
    Feed f;
    ASSERT_TRUE(f.ready());
    testing::FakeSelectionProbe probe;
    ShownStrip strip(f.clock, f.monitor, probe);
    NotchPanel& panel = strip.panel;
    // A second watcher sees everything the panel's did by the time a marker key arrives.
    f.watchCaret();

    f.user.moveTo(400, 500);
    ASSERT_TRUE(testing::waitUntil([&] { return f.monitor.pointer() == QPointF(400, 500); }, 5s));
    ASSERT_TRUE(f.pressAndRelease(1));
    f.clock.advance(120ms);
    EXPECT_EQ(probe.asked, 0) << "a click in place selects nothing";

    f.clock.advance(1s);
    f.user.press(1);
    // Raw presses carry no position: it is read when the press is handled, before the hand moves on.
    ASSERT_TRUE(testing::waitUntil([&] { return f.caret.back().kind == Kind::leftDown; }, 5s));
    f.user.moveTo(460, 500);
    ASSERT_TRUE(testing::waitUntil([&] { return f.monitor.pointer() == QPointF(460, 500); }, 5s));
    f.user.release(1);
    f.user.tap("x");
    ASSERT_TRUE(testing::waitUntil([&] { return f.caret.size() >= 5 && f.caret.back().kind == Kind::keyDown; }, 5s));
    f.clock.advance(120ms);
    EXPECT_EQ(probe.asked, 1);
    EXPECT_TRUE(panel.hasSelection());
}

// Selecting with the mouse in another application's window: the press gives that window the pointer
// (an implicit grab), and the release that ends the drag or the double click must still come through, so
// that the strip asks, through the accessibility bus, whether editable text is selected.
TEST(X11NotchInputMonitor, AMouseSelectionInAnotherWindowIsOffered) {
    testing::DesktopSession s;
    ASSERT_TRUE(s.ready());
    input::Selection selection(s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock);
    input::FocusedElementProbe fieldProbe(selection);
    FieldSelectionProbe probe(fieldProbe);
    input::X11GlobalInputMonitor desktop{s.raw};
    input::OwnWindowsInputMonitor input{desktop, [] { return false; }};
    testing::ManualClock clock;
    X11NotchInputMonitor monitor{{input, clock, 400ms, 1.0, [] { return QPointF(-1, -1); }, [] { return false; }}};
    testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());

    ShownStrip strip(clock, monitor, probe);
    NotchPanel& panel = strip.panel;
    std::vector<NotchCaretEvent> seen;
    auto watch = monitor.watchCaret([&](const NotchCaretEvent& e) { seen.push_back(e); });

    ASSERT_TRUE(s.focus("line"));
    ASSERT_TRUE(s.app.set("line", "pick some words from this line"));
    ASSERT_TRUE(s.app.select("line", 0, 0));
    const auto field = s.app.frame("line");
    ASSERT_TRUE(field);
    const int y = field->center().y();
    const int x = field->left() + 12;
    testing::LogCapture log;

    // Waits for the release to come through, then lets the check run and waits for its answer.
    const auto released = [&](size_t before) {
        return testing::waitUntil([&] {
            return std::any_of(seen.begin() + long(before), seen.end(),
                               [](const NotchCaretEvent& e) { return e.kind == Kind::leftUp; });
        }, 5s);
    };
    const auto move = [&](int to) {
        user.moveTo(to, y);
        return testing::waitUntil([&] { return monitor.pointer() == QPointF(to, y); }, 5s);
    };

    // A drag across words.
    ASSERT_TRUE(move(x));
    size_t before = seen.size();
    user.press(1);
    ASSERT_TRUE(testing::waitUntil([&] { return seen.size() > before; }, 5s));
    ASSERT_TRUE(move(x + 90));
    user.release(1);
    ASSERT_TRUE(released(before)) << "the release of a drag in another window never came through";
    clock.advance(120ms);
    EXPECT_TRUE(testing::waitUntil([&] { return panel.hasSelection(); }, 10s));
    EXPECT_TRUE(log.contains(QStringLiteral("OrvelleMac.notch"),
                             QString::fromUtf8("editable selection — \u2726 waits for a hover on the bead")));

    // A click in place selects nothing: the check runs and the selection is gone.
    clock.advance(1s);
    before = seen.size();
    user.press(1);
    user.release(1);
    ASSERT_TRUE(released(before));
    clock.advance(120ms);
    EXPECT_TRUE(testing::waitUntil([&] { return !panel.hasSelection(); }, 10s));

    // A double click on a word.
    clock.advance(1s);
    ASSERT_TRUE(move(x + 40));
    before = seen.size();
    user.press(1);
    user.release(1);
    user.press(1);
    user.release(1);
    ASSERT_TRUE(testing::waitUntil([&] {
        return std::count_if(seen.begin() + long(before), seen.end(),
                             [](const NotchCaretEvent& e) { return e.kind == Kind::leftUp; }) == 2;
    }, 5s));
    EXPECT_EQ(seen.back().clickCount, 2);
    clock.advance(120ms);
    EXPECT_TRUE(testing::waitUntil([&] { return panel.hasSelection(); }, 10s));
}

}  // namespace
}  // namespace orvelle::notch
