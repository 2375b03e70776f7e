/*
 * Drives the onboarding flow against a recording host and a hand-moved clock, so both the order of
 * host calls and the passing of time can be checked exactly. Each test builds a Flow, walks it
 * with next() and back(), then looks at two kinds of evidence: the ordered list of calls, and the
 * latest value of each flag. The flags outlive a clear of the list, so a test can drop the noise
 * of getting to a step and still read what that step left behind.
 */
#include "onboarding/Onboarding.h"

#include "testing/ManualClock.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using Step = Onboarding::Step;

namespace {

// Records the calls in order, and the flags as the application model would hold them.
struct RecordingHost final : OnboardingHost {
    QStringList calls;
    bool notch = true, hotKey = true, lesson = false;
    std::optional<QString> text;
    Completion facts{QStringLiteral("u1"), 2, 1};
    QList<Completion> completed;

    void reportStepViewed(telemetry::OnboardingStep s) override { calls << QStringLiteral("viewed:%1").arg(int(s)); }
    // Logged as notch:1 or notch:0 even when the value is unchanged. The hot key, lesson and text
    // setters below only store what they get, so checks on the call list say nothing about when
    // those ran.
    void setNotchAvailable(bool a) override { notch = a; calls << QStringLiteral("notch:%1").arg(a); }
    void setHotKeyAvailable(bool a) override { hotKey = a; }
    void setOptimiseLesson(bool on) override { lesson = on; }
    void setLessonText(const std::optional<QString>& t) override { text = t; }
    void showStripIfRunning() override { calls << "showStrip"; }
    void seedSpokenLanguages() override { calls << "seed"; }
    void shutdownDictation() override { calls << "shutdown"; }
    Completion completionFacts() override { return facts; }
    void reportCompleted(const Completion& c) override { completed << c; calls << "completed"; }
};

// The host and clock are declared before the flow because members are built in that order and the
// flow is handed both. The finish callback captures this, so a Flow has to stay where it was
// built.
struct Flow {
    RecordingHost host;
    orvelle::testing::ManualClock clock;
    int finishedCalls = 0;
    Onboarding flow{host, clock, [this] { ++finishedCalls; host.calls << "onFinished"; }};
    // Walks forward only, so the target has to be the current step or a later one; a step already
    // passed would not be met on the way. Only the call list is cleared: flags, completions and
    // finishedCalls carry over.
    void goTo(Step s) {
        while (flow.step() != s) flow.next();
        host.calls.clear();
    }
};

}  // namespace

// Raw step numbers run from 0 to 12. The first appearance reports step 0 and leaves the host's
// flags as they were, and back() on that first step neither moves nor reports again.
TEST(Onboarding, WalksThirteenStepsAndAppliesWhatEachAllows) {
    Flow f;
    f.flow.appeared();
    EXPECT_EQ(f.host.calls, QStringList{"viewed:0"});
    EXPECT_TRUE(f.host.notch && f.host.hotKey);  // the model's values until the first change
    f.flow.back();
    EXPECT_EQ(f.flow.step(), Step::speak);
    EXPECT_EQ(f.host.calls.size(), 1);

    // The expected flags follow from the raw number alone: the notch is on for 5 to 7, and 7 is
    // also the one step with the hot key off and the lesson and its text set.
    for (int raw = 1; raw < Onboarding::stepCount; ++raw) {
        f.host.calls.clear();
        f.flow.next();
        const Step s = *Onboarding::stepFromRaw(raw);
        EXPECT_EQ(f.flow.step(), s);
        // One view report, before the flags.
        EXPECT_EQ(f.host.calls.filter("viewed:").size(), 1);
        // On step 2 one entry comes before the view report, so the report is looked for at index
        // 1. value() gives an empty string when the list is too short, which fails the comparison
        // instead of reading past the end.
        EXPECT_EQ(f.host.calls.value(raw == 2 ? 1 : 0), QStringLiteral("viewed:%1").arg(raw));
        EXPECT_EQ(f.host.notch, raw >= 5 && raw <= 7) << raw;
        EXPECT_EQ(f.host.hotKey, raw != 7) << raw;
        EXPECT_EQ(f.host.lesson, raw == 7) << raw;
        EXPECT_EQ(f.host.text, raw == 7 ? std::optional<QString>("Happy Birthday Lunet") : std::nullopt) << raw;
        EXPECT_EQ(f.host.calls.contains("showStrip"), raw == 7) << raw;
        EXPECT_EQ(f.host.calls.contains("seed"), raw == 2) << raw;
    }
    EXPECT_EQ(Onboarding::stepFromRaw(13), std::nullopt);
    EXPECT_EQ(Onboarding::stepFromRaw(-1), std::nullopt);

    f.host.calls.clear();
    f.flow.next();  // after connectTools: finish
    // The exact list fixes the order of finishing: dictation stops, completion is reported, the
    // callback runs, and only then is the notch made available again.
    EXPECT_EQ(f.host.calls, (QStringList{"shutdown", "completed", "onFinished", "notch:1"}));
    EXPECT_EQ(f.host.completed, (QList<OnboardingHost::Completion>{{"u1", 2, 1}}));
    EXPECT_TRUE(f.host.notch && f.host.hotKey);
    EXPECT_FALSE(f.host.lesson);
    EXPECT_EQ(f.host.text, std::nullopt);
    // Another next() after finishing must not run the callback a second time.
    f.flow.next();
    EXPECT_EQ(f.finishedCalls, 1);
}

TEST(Onboarding, GoingBackNeverSeedsAndLeavingImproveRestoresTheShortcut) {
    Flow f;
    f.goTo(Step::tryIntro);
    f.flow.back();
    EXPECT_EQ(f.flow.step(), Step::languages);
    // goTo cleared the seed logged on the way forward, so one found here could only come from
    // back().
    EXPECT_FALSE(f.host.calls.contains("seed"));

    f.goTo(Step::improve);
    f.flow.back();
    EXPECT_EQ(f.flow.step(), Step::optimiseIntro);
    EXPECT_TRUE(f.host.hotKey);
    EXPECT_FALSE(f.host.lesson);
    EXPECT_EQ(f.host.text, std::nullopt);
}

TEST(Onboarding, ARewriteOnImproveWithdrawsTheStrip1400msLater) {
    Flow f;
    f.goTo(Step::improve);
    f.flow.rewrittenChanged(false);  // cleared, not a result
    f.flow.rewrittenChanged(true);
    // The two advances add up to exactly 1400 ms: at 1399 the lesson and notch are still on, and
    // the last millisecond turns both off.
    f.clock.advance(std::chrono::milliseconds(1399));
    EXPECT_TRUE(f.host.lesson);
    EXPECT_TRUE(f.host.notch);
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(f.host.lesson);
    EXPECT_FALSE(f.host.notch);
}

TEST(Onboarding, AnOldCoachingTaskNeverCutsALaterVisitShort) {
    Flow f;
    f.goTo(Step::improve);
    f.flow.rewrittenChanged(true);
    f.clock.advance(std::chrono::milliseconds(500));
    // The task started by the rewrite is due at 1400 ms. Leaving at 500 ms and returning at once
    // puts the new visit across that moment, and the clock then runs to 2500 ms, so a task that
    // survived the visit would have cleared the flags by now.
    f.flow.back();
    f.flow.next();  // back on improve within 1.4 s
    f.clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(f.host.lesson);
    EXPECT_TRUE(f.host.notch);

    // A rewrite on another step starts nothing.
    f.flow.next();
    f.flow.rewrittenChanged(true);
    // A late task would log a notch entry even though the notch is already off on this step, which
    // is why an empty list proves that nothing ran.
    f.host.calls.clear();
    f.clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(f.host.calls.isEmpty());
}

TEST(Onboarding, ComingBackOnImproveRestoresTheLessonWithoutAStepChange) {
    Flow f;
    f.goTo(Step::improve);
    // Stands in for a lesson lost while the step stayed the same. appeared() has to set it again,
    // and the exact list below shows that it does so without sending the notch flag again.
    f.host.lesson = false;
    f.host.text.reset();
    f.flow.appeared();
    EXPECT_EQ(f.host.calls, (QStringList{"viewed:7", "showStrip"}));
    EXPECT_TRUE(f.host.lesson);
    EXPECT_EQ(f.host.text, "Happy Birthday Lunet");
}
