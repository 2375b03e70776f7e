/*
 * Runs a strip on a manual clock and a fake dictation, and checks which look it takes and when it
 * folds. A test changes the fake's phase or hands over an altered root, advances the clock, then
 * reads the strip, so no real time passes. The fixture shows the strip during set-up, which makes
 * time zero the start of its one-second tick. Several deadlines are probed from both sides, just
 * before and exactly on them.
 */
#include "notch/NotchStrip.h"

#include "core/UserDefaults.h"
#include "notch/testsupport/FakeNotchDictation.h"
#include "notch/testsupport/FixedMeasurer.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;
using namespace std::chrono_literals;
using S = NotchState;
using orvelle::testing::FakeNotchDictation;

namespace {

struct StripTest : ::testing::Test {
    orvelle::testing::ManualClock clock;
    InMemoryUserDefaults defaults;
    FakeNotchDictation dictation;
    orvelle::testing::FixedMeasurer measurer;
    // Declared after the clock, defaults, dictation and measurer it refers to, so it is destroyed
    // before them. The translation, language, settings and monitor services stay null.
    NotchStrip strip{{clock, defaults, dictation, measurer}};
    int copiedDone = 0, learnedDone = 0, toneDismissed = 0;

    void SetUp() override {
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        NotchStrip::Root root;
        root.onCopiedDone = [this] { ++copiedDone; };
        root.onLearnedDone = [this] { ++learnedDone; };
        root.onToneMenuDismiss = [this] { ++toneDismissed; };
        strip.setRoot(root);
        strip.appear();
    }
    // Starts from the current root, so the callbacks from SetUp and earlier changes stay in place.
    // A token keeps its number too, which is why a second expansion in one test uses 2.
    void update(const std::function<void(NotchStrip::Root&)>& change) {
        NotchStrip::Root root = strip.root();
        change(root);
        strip.setRoot(root);
    }
    // A dictation from the key press to its text.
    void dictate(Duration transcribing) {
        dictation.setPhase(NotchPhase::listening());
        dictation.setPhase(NotchPhase::transcribing());
        clock.advance(transcribing);
        // Set before the phase turns idle, so the text is already there when the strip chooses its
        // next look.
        dictation.hasTranscripts_ = true;
        dictation.setPhase(NotchPhase::idle());
    }
};

TEST_F(StripTest, TranscribingHoldsAtLeast0_4SecondsThenCompletesAndFolds) {
    EXPECT_EQ(strip.state(), S::silent);
    dictate(100ms);
    EXPECT_EQ(strip.state(), S::transcribing);
    // Transcribing lasted 100 ms of the 400 ms minimum, so 300 ms remain although the dictation is
    // already idle.
    clock.advance(299ms);
    EXPECT_EQ(strip.state(), S::transcribing);
    clock.advance(1ms);
    EXPECT_EQ(strip.state(), S::complete);
    // The 1.4 s count from the end of the hold, not from the idle phase.
    clock.advance(1399ms);
    EXPECT_EQ(strip.state(), S::complete);
    clock.advance(1ms);
    EXPECT_TRUE(strip.hasCollapsed());
    EXPECT_EQ(strip.state(), S::silent);
}

TEST_F(StripTest, AnOldHoldCannotCutANewerHoldShort) {
    dictate(100ms);  // hold until 0.4 s after the first transcribing began
    dictation.setPhase(NotchPhase::listening());
    dictation.setPhase(NotchPhase::transcribing());
    // The second transcribing began at 100 ms and ends at 350 ms, so its hold runs to 500 ms. The
    // first hold would have ended at 400 ms; the check at 450 ms fails if that old timer still
    // counts.
    clock.advance(250ms);
    dictation.setPhase(NotchPhase::idle());  // a second hold of 150 ms
    EXPECT_TRUE(strip.holdingBeat());
    clock.advance(100ms);
    EXPECT_TRUE(strip.holdingBeat());
    clock.advance(50ms);
    EXPECT_FALSE(strip.holdingBeat());
}

TEST_F(StripTest, AnOptimiseStaysExpandedAfterItsCompletion) {
    dictation.isOptimise_ = true;
    dictation.setPhase(NotchPhase::listening());
    dictation.setPhase(NotchPhase::transcribing());
    // Longer than the 0.4 s minimum, so the optimised look follows at once, without a hold.
    clock.advance(500ms);
    dictation.hasRewritten_ = true;
    dictation.canUndo_ = true;
    dictation.setPhase(NotchPhase::idle());
    EXPECT_EQ(strip.state(), S::optimized);
    clock.advance(1400ms);
    EXPECT_EQ(strip.state(), S::restingAfterRewrite);
    EXPECT_FALSE(strip.hasCollapsed());
}

TEST_F(StripTest, AFailureShowsFiveTicksThenReturnsToIdleAndFolds) {
    dictation.hasTranscripts_ = true;  // an earlier text must not bring back "complete"
    dictation.setPhase(NotchPhase::listening());
    dictation.setPhase(NotchPhase::failed(QStringLiteral("No internet")));
    EXPECT_EQ(strip.state(), S::didNotCatch);
    EXPECT_EQ(strip.values().failureMessage, QStringLiteral("No internet"));
    clock.advance(4s);
    EXPECT_EQ(strip.state(), S::didNotCatch);
    // The fifth tick makes the strip itself put the dictation back to idle; the test sets no phase
    // here.
    clock.advance(1s);
    EXPECT_EQ(dictation.phase(), NotchPhase::idle());
    EXPECT_TRUE(strip.hasReportedCompletion());
    EXPECT_EQ(strip.state(), S::silent);
}

TEST_F(StripTest, RetryRunsOptimiseAfterAnOptimiseAndTheMicrophoneOtherwise) {
    int mic = 0, optimise = 0;
    update([&](auto& r) {
        r.onMic = [&] { ++mic; };
        r.onOptimise = [&] { ++optimise; };
    });
    dictation.setPhase(NotchPhase::listening());
    dictation.setPhase(NotchPhase::failed({}));
    strip.values().onRetry();
    // Changed before the next listening phase, so the second failure belongs to an optimise run.
    // The retry action is read from fresh values after each failure.
    dictation.isOptimise_ = true;
    dictation.setPhase(NotchPhase::listening());
    dictation.setPhase(NotchPhase::failed({}));
    strip.values().onRetry();
    EXPECT_EQ(mic, 1);
    EXPECT_EQ(optimise, 1);
}

TEST_F(StripTest, CopiedNoticeEndsOnTheFifthTickAndEveryTickAfter) {
    update([](auto& r) { r.isCopiedNotice = true; });
    EXPECT_EQ(strip.state(), S::copiedToClipboard);
    clock.advance(4s);
    EXPECT_EQ(copiedDone, 0);
    clock.advance(1s);
    EXPECT_EQ(copiedDone, 1);
    // The test leaves the notice flag set, so the strip asks again on the sixth tick. The callback
    // must therefore tolerate repeated calls until the owner clears the flag.
    clock.advance(1s);
    EXPECT_EQ(copiedDone, 2);
    update([](auto& r) { r.isCopiedNotice = false; });
    EXPECT_TRUE(strip.hasCollapsed());
}

TEST_F(StripTest, ADiscardEndsTheCompletionLookAtOnce) {
    dictate(500ms);
    EXPECT_EQ(strip.state(), S::complete);
    // The clock does not move after this, so the fold comes from the discard and not from the 1.4
    // s timer.
    dictation.discard();
    EXPECT_EQ(strip.state(), S::silent);
    EXPECT_TRUE(strip.hasCollapsed());
}

TEST_F(StripTest, AnUnattendedExpandedStripFoldsOnTheTenthTick) {
    update([](auto& r) { r.expandToken = 1; });
    // With onboarding unfinished and no text to show, the expanded strip rests in the dictation
    // look.
    defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), false);
    dictation.set(dictation.hasTextToShow_, false);
    EXPECT_EQ(strip.state(), S::restingDictation);
    clock.advance(9s);
    EXPECT_FALSE(strip.hasCollapsed());
    clock.advance(1s);
    EXPECT_TRUE(strip.hasCollapsed());
}

TEST_F(StripTest, PointerOverKeepsTheStripExpanded) {
    update([](auto& r) {
        r.expandToken = 1;
        r.isPointerOver = true;
    });
    // Twice the ten seconds after which an unattended strip would fold.
    clock.advance(20s);
    EXPECT_FALSE(strip.hasCollapsed());
    EXPECT_EQ(strip.state(), S::hoverExpanded);
}

TEST_F(StripTest, LeavingARestingLookFoldsAfter1_8SecondsOrFiveWithAMenuOpen) {
    dictation.set(dictation.hasTextToShow_, true);
    update([](auto& r) {
        r.expandToken = 1;
        r.isPointerOver = true;
    });
    EXPECT_EQ(strip.state(), S::resting);
    update([](auto& r) { r.isPointerOver = false; });
    clock.advance(1799ms);
    EXPECT_FALSE(strip.hasCollapsed());
    clock.advance(1ms);
    EXPECT_TRUE(strip.hasCollapsed());

    update([](auto& r) {
        r.expandToken = 2;
        r.isPointerOver = true;
        r.isToneMenuOpen = true;
    });
    // The tone menu is still open in the root, so this departure gets 5 s instead of 1.8 s.
    update([](auto& r) { r.isPointerOver = false; });
    clock.advance(4999ms);
    EXPECT_FALSE(strip.hasCollapsed());
    clock.advance(1ms);
    EXPECT_TRUE(strip.hasCollapsed());
    // Folding asks the panel to dismiss the tone menu through its callback. The check accepts more
    // than one request.
    EXPECT_GE(toneDismissed, 1);
}

TEST_F(StripTest, LearnedNoticeShowsFiveSecondsThenAsksToEnd) {
    update([](auto& r) {
        r.learnedNotice = QStringLiteral("Added \u201cOrvelle\u201d to your dictionary");
        r.learnedToken = 1;
    });
    EXPECT_EQ(strip.state(), S::learnedWord);
    clock.advance(5s);
    EXPECT_EQ(learnedDone, 1);
}

// A language heard in a dictation is offered before its text lands: the notice waits for the completion
// look, then shows for its whole five seconds instead of folding away unseen.
TEST_F(StripTest, ANoticeThatCameWithTheTextShowsAfterTheCompletionLook) {
    dictation.setPhase(NotchPhase::listening());
    dictation.setPhase(NotchPhase::transcribing());
    clock.advance(500ms);
    dictation.hasTranscripts_ = true;
    update([](auto& r) {
        r.learnedNotice = QStringLiteral("Sounded like English. Add it to your languages?");
        r.learnedToken = 1;
    });
    // The notice came at 0.5 s and the text lands at 1.5 s, so the completion look lasts until 2.9
    // s and the notice until 7.9 s. Counting from its arrival would end it at 5.5 s.
    clock.advance(1s);  // typing the text
    dictation.setPhase(NotchPhase::idle());
    EXPECT_EQ(strip.state(), S::complete);
    clock.advance(1400ms);
    EXPECT_FALSE(strip.hasCollapsed());
    EXPECT_EQ(strip.state(), S::learnedWord);
    clock.advance(4999ms);
    EXPECT_EQ(strip.state(), S::learnedWord);
    EXPECT_EQ(learnedDone, 0);
    clock.advance(1ms);
    EXPECT_EQ(learnedDone, 1);
}

TEST_F(StripTest, SelectionUnderThePointerIsOffered) {
    update([](auto& r) {
        r.isPointerOver = true;
        r.hasSelection = true;
    });
    EXPECT_TRUE(strip.selectionShown());
    EXPECT_EQ(strip.state(), S::resting);
    // A resting look folds on the dismiss counter.
    update([](auto& r) {
        // Pointer, selection and token change in one root, and the strip folds without the 1.8 s
        // leave delay.
        r.isPointerOver = false;
        r.hasSelection = false;
        r.dismissToken = 1;
    });
    EXPECT_TRUE(strip.hasCollapsed());
}

TEST_F(StripTest, MicrophoneMenuClosesWhenTheToneMenuOpensAndOnNonMenuLooks) {
    update([](auto& r) { r.isPointerOver = true; });
    strip.toggleMicMenu();
    EXPECT_TRUE(strip.isMicMenuOpen());
    // Only one of the two menus may be open, so opening the tone menu closes the microphone menu.
    update([](auto& r) { r.isToneMenuOpen = true; });
    EXPECT_FALSE(strip.isMicMenuOpen());
    update([](auto& r) { r.isToneMenuOpen = false; });
    strip.toggleMicMenu();
    // The listening look has no place for the menu, so the phase change closes it without a click.
    dictation.setPhase(NotchPhase::listening());
    EXPECT_FALSE(strip.isMicMenuOpen());
}

TEST_F(StripTest, TheSecondTickPaintsNothingWhileNothingChanges) {
    int changes = 0;
    QObject::connect(&strip, &NotchStrip::changed, [&] { ++changes; });
    // Covers the first ten ticks, when the idle count still rises, and the sleep after them.
    // Neither may emit a change.
    clock.advance(30s);
    EXPECT_EQ(changes, 0);
    strip.disappear();
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// Once idle, folded and past the idle count, further ticks would change nothing: the tick sleeps, and
// whatever moves the strip wakes it with the count where a ticking strip would have it.
TEST_F(StripTest, AnIdleFoldedStripSleepsUntilSomethingMovesIt) {
    clock.advance(9s);
    EXPECT_TRUE(strip.isTicking());
    clock.advance(1s);
    EXPECT_FALSE(strip.isTicking());
    EXPECT_EQ(clock.pendingCount(), 0u);

    update([](auto& r) { r.expandToken = 1; });
    EXPECT_FALSE(strip.hasCollapsed());
    EXPECT_TRUE(strip.isTicking());
    // One second is enough here, not ten: waking keeps the idle count that had already run out.
    clock.advance(1s);
    EXPECT_TRUE(strip.hasCollapsed());
    EXPECT_FALSE(strip.isTicking());

    // A failure is counted from its start and returns to idle on the fifth tick.
    dictation.setPhase(NotchPhase::failed(QStringLiteral("no microphone")));
    EXPECT_TRUE(strip.isTicking());
    clock.advance(4s);
    EXPECT_EQ(dictation.phase().kind, NotchPhase::Kind::failed);
    clock.advance(1s);
    EXPECT_EQ(dictation.phase().kind, NotchPhase::Kind::idle);

    // A hover keeps it awake; leaving lets it count ten more seconds before it sleeps again.
    update([](auto& r) { r.isPointerOver = true; });
    clock.advance(5s);
    EXPECT_TRUE(strip.isTicking());
    EXPECT_EQ(strip.idleSeconds(), 0);
    update([](auto& r) { r.isPointerOver = false; });
    clock.advance(20s);
    EXPECT_TRUE(strip.hasCollapsed());
    EXPECT_FALSE(strip.isTicking());

    strip.disappear();
    // Showing the strip again must not start the tick unconditionally; this one is still idle,
    // folded and past its count.
    strip.appear();
    EXPECT_FALSE(strip.isTicking());
}

}  // namespace
