/*
 * Drives NotchPanel against fakes, with no real window, pointer or dictation behind it. Input goes
 * in through the monitor, the dictation phase, the screen list and direct calls. Results are read
 * back from the captured surfaces, the strip's state, the panel's tokens and the log. Time moves
 * only when a test advances the manual clock, so delays such as the 120 ms dwell are checked on
 * both sides of their limit. Most cases start with show(), because the surface and its hit regions
 * are read through the panel once it is up.
 */
#include "notch/NotchPanel.h"

#include "core/UserDefaults.h"
#include "notch/NotchScreenInfo.h"
#include "notch/NotchStrip.h"
#include "notch/testsupport/FakeNotchDictation.h"
#include "notch/testsupport/FakeNotchPlatform.h"
#include "notch/testsupport/FixedMeasurer.h"
#include "notch/testsupport/PanelModels.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using S = NotchState;

namespace {

// The panel is declared last and so destroyed first, while the fakes and models it was given still
// exist. Keep that order when adding members. The surface and coach pointers only observe objects
// whose ownership went to the caller of the factories; they are null until a factory has run.
struct PanelTest : ::testing::Test {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    FakeNotchDictation dictation;
    FixedMeasurer measurer;
    FakeScreens screens;
    ConfiguredNotchScreenInfo screenInfo;
    FakeMonitor monitor;
    FakeSelectionProbe probe;
    PanelModels models{defaults, clock};
    FakePanelSurface* surface = nullptr;
    FakeCoachSurface* coach = nullptr;
    std::unique_ptr<NotchPanel> panel;

    // The onboarding flag must be set before the panel is used, because selection checks are
    // skipped without it. The displays lie side by side: the first covers x from 0 to 1440, the
    // second from 1440 to 3360, and the pointer starts on the first.
    void SetUp() override {
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        screens.list = {{1, QRectF(0, 0, 1440, 900), 0, true, {}}, {2, QRectF(1440, 0, 1920, 1080), 0, false, {}}};
        screens.pointer = QPointF(700, 400);
        make();
    }
    // A null info falls back to the fixture's screenInfo; a test passes its own to describe a
    // display with a cut-out. Called again, it builds the new panel before the assignment destroys
    // the old one.
    void make(const NotchScreenInfo* info = nullptr) {
        panel = std::make_unique<NotchPanel>(NotchPanel::Services{
            .clock = clock,
            .defaults = defaults,
            .dictation = dictation,
            .measurer = measurer,
            .screens = screens,
            .screenInfo = info ? *info : screenInfo,
            .monitor = monitor,
            .selection = probe,
            .translation = models.translation,
            .spokenLanguages = models.languages,
            .settings = models.preferences,
            .makePanel =
                [this] {
                    auto s = std::make_unique<FakePanelSurface>();
                    // The raw pointer is taken before the return gives ownership away. A later
                    // call of the factory overwrites it, so it refers to the newest surface.
                    surface = s.get();
                    return s;
                },
            .makeCoachMark =
                [this] {
                    auto c = std::make_unique<FakeCoachSurface>();
                    coach = c.get();
                    return c;
                },
        });
    }
    // A point inside the strip's region, in global coordinates.
    QPointF onStrip() const {
        // Hit regions are relative to the surface, so its top left corner is added. With the
        // surface at x 436 and the silent mark centred at 284, the point is (720, 5). It needs
        // show() first, for both the surface and a region to exist.
        const QRectF r = panel->hitRegions().front().rect;
        return surface->rect.topLeft() + QPointF(r.center().x(), 5);
    }
    void key(NotchCaretEvent::Key k, bool shift = false, bool command = false) {
        NotchCaretEvent e;
        e.kind = NotchCaretEvent::Kind::keyDown;
        e.key = k;
        e.shift = shift;
        e.commandHeld = command;
        // commandOnly is false as soon as Shift is held too, while commandHeld stays true, so the
        // two can be told apart.
        e.commandOnly = command && !shift;
        monitor.caret(e);
    }
};

TEST_F(PanelTest, ShowPlacesTheStripAtTheTopCentreOfTheDisplayUnderThePointer) {
    LogCapture log;
    panel->show();
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->visible);
    // The display's middle is 1440 / 2 = 720 and half of the 568 wide container is 284, which puts
    // the left edge at 436.
    EXPECT_EQ(surface->rect, QRectF(720 - 284, 0, 568, 183));
    EXPECT_EQ(panel->heldDisplay(), 1u);
    // The expected text says visible=false although the surface is visible by now: the line
    // reports the surface as it was before being shown.
    EXPECT_TRUE(log.contains(QStringLiteral("OrvelleMac.notch"), QStringLiteral("show — frame {{436, 0}, {568, 183}} visible=false")));
    EXPECT_EQ(panel->strip()->root().container, 568);
    EXPECT_EQ(panel->strip()->state(), S::silent);
    // The silent mark's region, centred in the container.
    ASSERT_EQ(panel->hitRegions().size(), 1u);
    EXPECT_EQ(panel->hitRegions().front().rect.width(), 37.5);
}

TEST_F(PanelTest, PointerCrossingADisplayMovesTheStripOnlyWhileIdle) {
    panel->show();
    LogCapture log;
    dictation.setPhase(NotchPhase::transcribing());
    screens.pointer = QPointF(2000, 500);
    // The pointer is already on the second display here, but a transcription is running, so the
    // strip stays where it is. After the return to idle another move is sent, and that one carries
    // it across.
    monitor.moveTo(screens.pointer);
    EXPECT_EQ(panel->heldDisplay(), 1u);
    dictation.setPhase(NotchPhase::idle());
    monitor.moveTo(screens.pointer);
    EXPECT_EQ(panel->heldDisplay(), 2u);
    // The second display starts at 1440 and is 1920 wide, so its middle is 1440 + 960 = 2400.
    EXPECT_EQ(surface->rect.center().x(), 1440 + 960);
    EXPECT_EQ(log.messages(QStringLiteral("OrvelleMac.notch")).count(QStringLiteral("pointer crossed to display 2 — re-placing the strip")), 1);
}

TEST_F(PanelTest, AnUnpluggedDisplayIsForgottenEvenWhileListening) {
    screens.pointer = QPointF(2000, 500);
    panel->show();
    ASSERT_EQ(panel->heldDisplay(), 2u);
    dictation.setPhase(NotchPhase::listening());
    // The display holding the strip leaves the list while dictation is listening. A crossing
    // pointer would not move the strip in a busy phase, but a display that is gone cannot keep it.
    screens.list.pop_back();
    screens.pointer = QPointF(700, 400);
    LogCapture log;
    panel->displaysChanged();
    EXPECT_EQ(panel->heldDisplay(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("OrvelleMac.notch"), QStringLiteral("displays changed — 1 attached")));
}

TEST_F(PanelTest, HoverNeedsThePointerToRest0_12Seconds) {
    panel->show();
    const QPointF p = onStrip();
    screens.pointer = p;
    monitor.moveTo(p);
    clock.advance(100ms);
    // Even a one point move restarts the wait. 200 ms after first touching the strip the pointer
    // still does not count as over it; the further 20 ms make 120 ms since the last move, and then
    // it does.
    monitor.moveTo(p + QPointF(1, 0));
    monitor.moveTo(p);
    clock.advance(100ms);
    EXPECT_FALSE(panel->isPointerOver());
    clock.advance(20ms);
    EXPECT_TRUE(panel->isPointerOver());
    EXPECT_EQ(panel->strip()->state(), S::hoverExpanded);
    // Leaving has no dwell: the flag drops on the move itself, with no clock advance.
    monitor.moveTo(QPointF(700, 600));
    EXPECT_FALSE(panel->isPointerOver());
}

// The window takes clicks on the strip's controls from the moment they are there, before any move of the
// pointer has been followed: the area is the hit regions (the menu's box while the tone menu is open).
TEST_F(PanelTest, TheClickAreaIsTheStripsRegionsWhereverThePointerIs) {
    panel->show();
    ASSERT_FALSE(panel->hitRegions().empty());
    const auto expectArea = [&](const char* when) {
        const QRectF r = panel->hitRegions().front().rect;
        const QRectF box = NotchHitRegionRules::bounds(panel->hitRegions(), 6);
        const QRegion& area = surface->clickArea;
        const bool menu = panel->isToneMenuOpen();
        EXPECT_TRUE(area.contains(r.center().toPoint())) << when;
        EXPECT_TRUE(area.contains(QPoint(int(r.left()) + 1, 1))) << when;
        // Three points left of the strip lies outside its region but inside the surrounding box,
        // so it belongs to the area only while the menu is open. The same holds for the point in
        // the rounded bottom corner.
        EXPECT_EQ(area.contains(QPoint(int(r.left()) - 3, 1)), menu) << when;
        EXPECT_EQ(area.contains(QPoint(int(r.left()) + 1, int(r.bottom()) - 1)), menu) << when << ": a rounded corner";
        // Just past the box's right edge is outside in both cases, which shows that the area stays
        // bounded with the menu open.
        EXPECT_FALSE(area.contains(QPoint(int(box.right()) + 1, 1))) << when;
    };
    expectArea("shown, the pointer never on it");
    const NotchHitRegions collapsed = panel->hitRegions();
    monitor.moveTo(onStrip());
    clock.advance(120ms);
    // Without a real change of regions the next check would only repeat the first one.
    ASSERT_NE(panel->hitRegions(), collapsed);
    expectArea("opened out under the pointer");
    monitor.moveTo(QPointF(700, 600));
    expectArea("the pointer gone");
    panel->strip()->root().onToneMenu();
    ASSERT_TRUE(panel->isToneMenuOpen());
    expectArea("the tone menu open");
}

TEST_F(PanelTest, HideCancelsAPendingDwell) {
    panel->show();
    monitor.moveTo(onStrip());
    panel->hide();
    // One second is far beyond the 120 ms dwell, so a dwell that survived hide() would have fired
    // by now.
    clock.advance(1s);
    EXPECT_FALSE(panel->isPointerOver());
    panel->show();
    EXPECT_EQ(panel->strip()->state(), S::silent);
}

TEST_F(PanelTest, ShowCollapsedAndHideCloseTheToneMenu) {
    panel->show();
    panel->strip()->root().onToneMenu();
    EXPECT_TRUE(panel->isToneMenuOpen());
    // At rest the surface is 135 + 48 = 183 high; the open menu adds 56, giving 239.
    EXPECT_EQ(surface->rect.height(), 135 + 56 + 48);
    panel->showCollapsed();
    EXPECT_FALSE(panel->isToneMenuOpen());
    EXPECT_EQ(panel->collapseToken(), 1);
    panel->strip()->root().onToneMenu();
    panel->hide();
    EXPECT_FALSE(panel->isToneMenuOpen());
    EXPECT_FALSE(surface->visible);
}

TEST_F(PanelTest, OptimiseLessonShowsTheCoachMarkBesideTheOptimiseControl) {
    panel->show();
    panel->setOptimiseLesson(true);
    // Setting the same value twice must count once, which is why the expand token is 1 and not 2.
    panel->setOptimiseLesson(true);
    EXPECT_EQ(panel->expandToken(), 1);
    ASSERT_TRUE(coach);
    EXPECT_TRUE(coach->visible);
    // The mark is a 32 point square with its left edge at 720, so its centre sits 16 points right
    // of the display's middle.
    EXPECT_EQ(coach->rect, QRectF(720 + 16 - 16, 44, 32, 32));
    dictation.setPhase(NotchPhase::listening());
    panel->update();
    EXPECT_FALSE(coach->visible);

    // The second half uses a 200 point wide cut-out centred at 720, so its left edge is at 620.
    // The mark is expected at 598, 22 points outside that edge.
    ConfiguredNotchScreenInfo notched(QSizeF(200, 32));
    make(&notched);
    panel->show();
    panel->setOptimiseLesson(true);
    // Dictation is still listening from the first half, and the mark hides while it listens, so
    // the phase goes back to idle before the mark is placed.
    dictation.setPhase(NotchPhase::idle());
    panel->placeCoachMark();
    EXPECT_EQ(coach->rect.center().x(), 720 - 122);
}

TEST_F(PanelTest, SelectionChecksFollowSelectingGestures) {
    panel->show();
    LogCapture log;
    key(NotchCaretEvent::Key::returnOrArrow, true);  // Shift+Right
    // The gesture only schedules the check. The probe is asked when 120 ms have passed, not on the
    // key itself.
    EXPECT_EQ(probe.asked, 0);
    clock.advance(120ms);
    EXPECT_EQ(probe.asked, 1);
    EXPECT_TRUE(panel->hasSelection());
    EXPECT_TRUE(log.contains(QStringLiteral("OrvelleMac.notch"), QStringLiteral("editable selection — \u2726 waits for a hover on the bead")));

    key(NotchCaretEvent::Key::other, false, true);  // Ctrl+C keeps it
    EXPECT_TRUE(panel->hasSelection());
    key(NotchCaretEvent::Key::other);  // typing clears it
    EXPECT_FALSE(panel->hasSelection());

    // A bare arrow key still runs the delayed check, but the probe's count stays at 1. The outcome
    // is one step of the dismiss token.
    const int dismissed = panel->dismissToken();
    key(NotchCaretEvent::Key::returnOrArrow);  // Right alone
    clock.advance(120ms);
    EXPECT_EQ(probe.asked, 1);
    EXPECT_EQ(panel->dismissToken(), dismissed + 1);
    EXPECT_TRUE(log.contains(QStringLiteral("OrvelleMac.selection"), QStringLiteral("selection check — not a selecting gesture, so not asked")));

    // A newer check replaces the pending one.
    key(NotchCaretEvent::Key::selectAllLetter, false, true);
    key(NotchCaretEvent::Key::selectAllLetter, false, true);
    clock.advance(120ms);
    // Two presses within the delay raise the count from 1 to 2, not to 3, because the first check
    // never reaches the probe.
    EXPECT_EQ(probe.asked, 2);

    defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), false);
    key(NotchCaretEvent::Key::selectAllLetter, false, true);
    clock.advance(120ms);
    EXPECT_TRUE(log.contains(QStringLiteral("OrvelleMac.notch"), QStringLiteral("selection check skipped — onboarding not complete")));
    EXPECT_FALSE(panel->hasSelection());
}

TEST_F(PanelTest, DragsAndMultipleClicksSelect) {
    NotchCaretEvent up;
    up.kind = NotchCaretEvent::Kind::leftUp;
    // With a known press point a travel of 3 points is no drag and 5 points is one. Without a
    // press point even 50 points do not count, while a double click selects regardless.
    EXPECT_FALSE(NotchGesture::isSelecting(up, false, QPointF(0, 0), QPointF(3, 0)));
    EXPECT_TRUE(NotchGesture::isSelecting(up, false, QPointF(0, 0), QPointF(5, 0)));
    EXPECT_FALSE(NotchGesture::isSelecting(up, false, std::nullopt, QPointF(50, 0)));
    up.clickCount = 2;
    EXPECT_TRUE(NotchGesture::isSelecting(up, false, std::nullopt, QPointF()));
    NotchCaretEvent right;
    right.kind = NotchCaretEvent::Kind::rightDown;
    EXPECT_TRUE(NotchGesture::isSelecting(right, true, std::nullopt, QPointF()));
    NotchCaretEvent all;
    all.key = NotchCaretEvent::Key::selectAllLetter;
    all.commandHeld = true;
    all.shift = true;
    // Shift added to the select-all combination makes it a different shortcut, so it is not taken
    // as selecting.
    EXPECT_FALSE(NotchGesture::isSelecting(all, false, std::nullopt, QPointF()));
}

TEST_F(PanelTest, RegionsDeeperThanThePanelGrowIt) {
    panel->show();
    clock.advance(600ms);  // the log keeps one line per half second for an unchanged count
    LogCapture log;
    const NotchHitRegions deep{{QRectF(0, 0, 300, 230), 22}};
    panel->hitRegionsChanged(deep);
    panel->hitRegionsChanged(deep);
    // The region ends at 230, below the panel's 183, so the height becomes 230 + 24 = 254. Left
    // edge, top and width stay as they were.
    EXPECT_EQ(surface->rect, QRectF(436, 0, 568, 254));
    // The second identical call leaves both the frame and the log as they are.
    EXPECT_EQ(log.messages(QStringLiteral("OrvelleMac.notch")).size(), 1);
}

TEST_F(PanelTest, ALongFailureNeverReachesPastThePanel) {
    panel->show();
    dictation.setPhase(NotchPhase::failed(QString(150, QLatin1Char('x'))));
    panel->update();
    ASSERT_EQ(panel->strip()->state(), S::didNotCatch);
    const QRectF region = panel->hitRegions().front().rect;
    // Region coordinates start at the surface's left edge, so staying between 0 and its width
    // means the strip is not cut off at either side.
    EXPECT_GE(region.left(), 0);
    EXPECT_LE(region.right(), surface->rect.width());
}

TEST_F(PanelTest, CopiedNoticeRaisesAndEndsOnTheStripsWord) {
    // The notice is raised without show(): the strip's state and values follow even while the
    // panel has not been shown.
    panel->raiseCopiedNotice(true);
    EXPECT_EQ(panel->copiedToken(), 1);
    EXPECT_EQ(panel->strip()->state(), S::copiedToClipboard);
    EXPECT_TRUE(panel->strip()->values().copiedIntoTerminal);  // a terminal's keys are named
    clock.advance(5s);
    EXPECT_FALSE(panel->isCopiedNotice());
    EXPECT_EQ(panel->strip()->state(), S::silent);
}

}  // namespace
