/*
 * Checks the adapter by driving a controller and watching what comes out on the strip's side. The
 * fixture records phase pairs in a list and the other signals in spies, all attached before a test
 * body starts, so the first transition is caught. The tests then compare these records with what
 * the adapter's getters return.
 */
#include "app/AppNotchDictation.h"

#include "dictation/testsupport/DictationFixture.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/testsupport/FixedInputDevices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvelle::app {
namespace {

using dictation::DictationPhase;

// The strip's view of the controller, over the controller and its fakes.
class AppNotchDictationTest : public dictation::DictationFixture {
public:
    // The declaration order matters: source keeps a reference to microphones, and the recorder and
    // spies below need source to exist.
    speech::Microphones microphones{std::make_shared<testing::FixedInputDevices>(), defaults, clock};
    AppNotchDictation source{*controller, microphones};
    std::vector<std::pair<notch::NotchPhase, notch::NotchPhase>> phases;
    QMetaObject::Connection recorder = QObject::connect(
        &source, &notch::NotchDictationSource::phaseChanged,
        [this](const notch::NotchPhase& before, const notch::NotchPhase& after) { phases.emplace_back(before, after); });
    QSignalSpy changes{&source, &notch::NotchDictationSource::changed};
    QSignalSpy discards{&source, &notch::NotchDictationSource::discardCountChanged};
    QSignalSpy levels{&source, &notch::NotchDictationSource::levelChanged};
};

TEST_F(AppNotchDictationTest, PhasesArriveAsOldAndNewInTheStripsTerms) {
    // One full utterance gives three pairs, idle to listening to transcribing to idle, so the
    // pairs of the second half start at index 3.
    dictate(QStringLiteral("some words"));
    const std::vector<std::pair<notch::NotchPhase, notch::NotchPhase>> expected{
        {notch::NotchPhase::idle(), notch::NotchPhase::listening()},
        {notch::NotchPhase::listening(), notch::NotchPhase::transcribing()},
        {notch::NotchPhase::transcribing(), notch::NotchPhase::idle()}};
    EXPECT_EQ(phases, expected);
    EXPECT_TRUE(source.hasTranscripts());
    EXPECT_FALSE(source.hasRewritten());
    EXPECT_FALSE(source.isOptimiseMode());
    EXPECT_GT(changes.count(), 0);

    // A failure, the same failure again (no change), another failure, and the strip's way back to idle.
    controller->setPhase(DictationPhase::failed(QStringLiteral("one")));
    // The repeated failure must add no pair. Three changes remain, so the total is 3 + 3 = 6.
    controller->setPhase(DictationPhase::failed(QStringLiteral("one")));
    controller->setPhase(DictationPhase::failed(QStringLiteral("two")));
    source.setPhaseIdle();
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
    const auto all = phases;
    // An assertion rather than an expectation, because the lines below index up to 5.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[3], std::pair(notch::NotchPhase::idle(), notch::NotchPhase::failed(QStringLiteral("one"))));
    EXPECT_EQ(all[4], std::pair(notch::NotchPhase::failed(QStringLiteral("one")), notch::NotchPhase::failed(QStringLiteral("two"))));
    EXPECT_EQ(all[5], std::pair(notch::NotchPhase::failed(QStringLiteral("two")), notch::NotchPhase::idle()));
}

TEST_F(AppNotchDictationTest, DiscardsAndClickStartsReachTheStrip) {
    controller->beginFromClick();
    dictation::fakes::pump();
    EXPECT_EQ(source.phase(), notch::NotchPhase::listening());
    EXPECT_TRUE(source.isClickStarted());
    // Nothing is pumped after the discard, so the signal, the count and the return to idle must
    // all have happened by the time the call returns.
    controller->discard();
    ASSERT_EQ(discards.count(), 1);
    // The new count travels as the signal's argument, and the getter must agree with it.
    EXPECT_EQ(discards.at(0).at(0).toLongLong(), 1);
    EXPECT_EQ(source.discardCount(), 1);
    EXPECT_EQ(source.phase(), notch::NotchPhase::idle());
}

}  // namespace
}  // namespace orvelle::app
