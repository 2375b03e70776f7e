/*
 * Checks the quiet time after a dictation and the rule for how soon an update check may repeat.
 * The cases are computed against the fixed instant t0, handed in as the current time, so the
 * results do not depend on the real clock. The offsets sit on and around the limits: 1200 seconds
 * for the policy and 300 for the schedule.
 */
#include "updates/UpdateCheckSchedule.h"
#include "updates/UpdatePolicy.h"

#include <QTimeZone>
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;

namespace {
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
}

TEST(UpdatePolicy, QuietTimeAfterDictation) {
    const UpdatePolicy policy{1200};
    // A negative secondsAgo puts the end after t0, so ended(-60) stands for a clock that was set
    // back.
    const auto ended = [](qint64 secondsAgo) { return DictationActivity{false, t0.addSecs(-secondsAgo)}; };
    using K = UpdateCheckKind;
    EXPECT_EQ(policy.refusal(K::scheduled, ended(200), t0), UpdateRefusal::coolingOff(1000));
    EXPECT_EQ(policy.refusal(K::userInitiated, ended(200), t0), std::nullopt);
    // Exactly 1200 seconds leaves 0 to wait, which no longer refuses.
    EXPECT_EQ(policy.refusal(K::scheduled, ended(1200), t0), std::nullopt);
    EXPECT_EQ(policy.refusal(K::scheduled, ended(5000), t0), std::nullopt);
    EXPECT_EQ(policy.refusal(K::scheduled, DictationActivity::idle(), t0), std::nullopt);
    // The full 1200, not 1260: the 60 seconds ahead of the clock are not added.
    EXPECT_EQ(policy.refusal(K::scheduled, ended(-60), t0), UpdateRefusal::coolingOff(1200));
    const DictationActivity dictating{true, std::nullopt};
    EXPECT_EQ(policy.refusal(K::scheduled, dictating, t0), UpdateRefusal::dictationInProgress());
    EXPECT_EQ(policy.refusal(K::userInitiated, dictating, t0), UpdateRefusal::dictationInProgress());
    // Here the two rules part: refusal stops this same request two lines up.
    EXPECT_EQ(policy.scheduledOnlyRefusal(K::userInitiated, dictating, t0), std::nullopt);
    EXPECT_EQ(policy.scheduledOnlyRefusal(K::scheduled, dictating, t0), UpdateRefusal::dictationInProgress());
    EXPECT_EQ(policy.scheduledOnlyRefusal(K::scheduled, ended(200), t0), UpdateRefusal::coolingOff(1000));
    EXPECT_EQ(toString(UpdateRefusal::coolingOff(1000)), "coolingOff(1000s)");
}

TEST(UpdateCheckSchedule, DebounceRule) {
    const UpdateCheckSchedule schedule{900, 300};
    using T = UpdateCheckTrigger;
    for (const T trigger : {T::interval, T::wake, T::networkReachable, T::dictationFinished}) {
        EXPECT_FALSE(schedule.shouldCheck(trigger, t0.addSecs(-200), false, t0));
        EXPECT_TRUE(schedule.shouldCheck(trigger, t0.addSecs(-300), false, t0));
        EXPECT_TRUE(schedule.shouldCheck(trigger, std::nullopt, false, t0));
        EXPECT_TRUE(schedule.shouldCheck(trigger, t0.addSecs(10), false, t0));  // clock moved back
    }
    // launch goes ahead 10 seconds after the last check, where the triggers above are held back at
    // 200.
    EXPECT_TRUE(schedule.shouldCheck(T::launch, t0.addSecs(-10), false, t0));
    // With the third argument true no trigger gets through, even when there was no earlier check.
    for (const T trigger : allUpdateCheckTriggers) EXPECT_FALSE(schedule.shouldCheck(trigger, std::nullopt, true, t0));
}
