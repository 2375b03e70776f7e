/*
 * Drives the controller through the capture monitor with a fake clock and a fake engine. A test
 * sets what the engine will report, such as level, time since the last buffer or a start error,
 * then advances the clock and checks the phase, log, messages and device in use. Many advances
 * stop just before and just after a deadline, with room for the monitor's 30 ms tick. A pending
 * count of zero on the clock shows that no timer outlived the utterance.
 */
#include "dictation/testsupport/DictationFixture.h"

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation;
using namespace orvelle::dictation::fakes;

namespace {

class Monitor : public DictationFixture {};

TEST_F(Monitor, PublishesTheLevelAndZeroForAStaleBuffer) {
    start();
    audio->engine().levelValue = 0.4;
    // Longer than one 30 ms tick, so the monitor has looked at least once.
    advance(0.04);
    EXPECT_DOUBLE_EQ(controller->level(), 0.4);
    audio->engine().sinceBuffer = 0.26;  // 48 kHz: the stale window is 0.25 s
    advance(0.04);
    EXPECT_DOUBLE_EQ(controller->level(), 0);
    // Fresh again, so the zero after the release cannot come from a stale buffer.
    audio->engine().sinceBuffer = 0.01;
    advance(0.04);
    release();
    advance(0.04);
    EXPECT_DOUBLE_EQ(controller->level(), 0);  // the loop ended with the listening phase
    audio->engine().levelValue = 0.7;
    advance(0.1);
    EXPECT_DOUBLE_EQ(controller->level(), 0);
}

// The wake deadline passes at 0.4 s with nothing to step over to, so the silence window of 0.4 +
// 1.6 = 2.0 s decides. The checks at 1.9 s and 2.1 s lie on either side of it.
TEST_F(Monitor, ASilentMicrophoneWithNoOtherGivesUp) {
    audio->rankedDevices = {mic(QStringLiteral("a"))};
    start();
    advance(1.9);
    EXPECT_EQ(controller->phase(), DictationPhase::listening());
    advance(0.2);
    EXPECT_EQ(failedText(), QStringLiteral("Is your microphone muted?"));
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("MIC: nothing was ever heard — giving up after 1 device(s)")));
    EXPECT_FALSE(controller->hasEngine());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(app->eventsOf<TelemetryEvents::DictationFailed>()[0].error, DictationErrorCode::noAudio);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(Monitor, ThreeSilentMicrophonesAreSteppedOverThenGivenUp) {
    audio->rankedDevices = {mic(QStringLiteral("a")), mic(QStringLiteral("b")), mic(QStringLiteral("c"))};
    start();
    // Just over the 0.4 s wake deadline plus a tick, so each such advance uses up one microphone.
    advance(0.45);
    EXPECT_EQ(controller->capturingOn()->uid, QStringLiteral("b"));
    advance(0.45);
    EXPECT_EQ(controller->capturingOn()->uid, QStringLiteral("c"));
    advance(0.45);
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("tried 3 microphones, all silent")));
    // The silence window restarted with the move to c, about 0.85 s in, and so ends near 2.85 s;
    // the clock now stands at 3.35 s.
    advance(2.0);
    EXPECT_EQ(failedText(), QStringLiteral("No microphone is picking up sound"));
    // Both moves are on the first engine: stepping over redirects it and does not create another.
    EXPECT_EQ(audio->engines[0]->moves, (std::vector<QString>{"b", "c"}));
}

// A refusal leaves the capture on a and b still eligible. This differs from a move after a device
// has vanished, where a refused device is marked as tried.
TEST_F(Monitor, ARefusingCandidateIsNotMarkedTried) {
    audio->rankedDevices = {mic(QStringLiteral("a")), mic(QStringLiteral("b"))};
    start();
    audio->engine().refusingUIDs[QStringLiteral("b")] = QStringLiteral("busy");
    advance(0.45);
    EXPECT_EQ(controller->capturingOn()->uid, QStringLiteral("a"));
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("could not step over to B")));
    EXPECT_FALSE(controller->triedDevices().contains(QStringLiteral("b")));
}

TEST_F(Monitor, DeadAirEndsTheUtteranceWithANotice) {
    audio->rankedDevices = {mic(QStringLiteral("a"), true)};
    start();
    // Sound comes first, so that neither the wake deadline nor the silence window is what ends the
    // utterance.
    audio->engine().levelValue = 0.3;
    advance(0.1);
    audio->engine().levelValue = 32.0 / 32767.0;  // exactly the threshold is quiet
    // The quiet began about 0.1 s in and a wireless device is allowed 8 s of it, so the limit
    // falls between this check at 8.0 s and the next at 8.2 s.
    advance(7.9);
    EXPECT_EQ(controller->phase(), DictationPhase::listening());
    advance(0.2);
    EXPECT_EQ(controller->phase(), DictationPhase::transcribing());
    EXPECT_EQ(controller->noticeAfterDelivery(), QStringLiteral("Are you still speaking?"));
}

// The 2.0 s silence window would end this long before ten seconds if it were not restarted at each
// look while the microphone is closed. The logged 10s is the elapsed time with its fraction cut
// off.
TEST_F(Monitor, AMicrophoneThatNeverOpensFailsAfterTenSeconds) {
    gateway->engineStarts = false;
    start();
    audio->engine().running = false;
    advance(9.9);
    EXPECT_EQ(controller->phase(), DictationPhase::listening());  // the watchers wait for the microphone
    advance(0.2);
    EXPECT_EQ(failedText(), QStringLiteral("Could not open your microphone"));
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("MIC: the microphone never opened — 10s after the key went down")));
}

// A capture that could not be opened for the utterance (no session started, or the running one would not
// take it) gets no audio: the failure is told at the next look, not after the ten seconds.
TEST_F(Monitor, AMicrophoneWhoseStartFailedFailsAtOnce) {
    // The start failure is read before the running state, so both cases must end alike.
    for (const bool sessionRuns : {false, true}) {
        SCOPED_TRACE(sessionRuns ? "on a running capture" : "no capture");
        controller->shutdown();
        // Drops the events of the previous round, so that the first failure found below belongs to
        // this one.
        app->events.clear();
        gateway->engineStarts = false;
        start();
        audio->engine().running = sessionRuns;
        audio->engine().startError = QStringLiteral("the input format is unusable (0 Hz, 0 ch)");
        advance(0.04);
        EXPECT_EQ(failedText(), QStringLiteral("Could not open your microphone"));
        EXPECT_TRUE(dictationLog().contains(
            QStringLiteral("MIC: could not open the microphone — the input format is unusable (0 Hz, 0 ch)")));
        EXPECT_FALSE(controller->hasEngine());
        EXPECT_FALSE(controller->hasSession());
        EXPECT_EQ(app->eventsOf<TelemetryEvents::DictationFailed>().at(0).error, DictationErrorCode::noAudio);
        EXPECT_EQ(clock.pendingCount(), 0u);
    }
}

// Released before the microphone opened: no audio, so no answer will come; the failure is told then,
// not after the answer's watchdog, and the next press listens again.
TEST_F(Monitor, AnUtteranceEndedWithoutAudioFailsInsteadOfAwaitingAnAnswer) {
    struct Case {
        const char* name;
        std::optional<QString> startError;
        double told;  // seconds after the release
    };
    // A known start error is told right after the release. Without one, the engine might still
    // open, so the failure comes after five seconds.
    const Case cases[] = {{"the start failed", QStringLiteral("no connection to the sound server"), 0},
                          {"the engine never started", std::nullopt, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->shutdown();
        gateway->engineStarts = false;
        start();
        audio->engine().running = false;
        audio->engine().startError = c.startError;
        // No time has passed since start, so the monitor has not reported anything and the release
        // itself must lead to the failure.
        release();  // before the monitor's next look
        if (c.told > 0) {
            // Stops 0.05 s short of the limit; the 0.1 s below then crosses it.
            advance(c.told - 0.05);
            EXPECT_EQ(controller->phase(), DictationPhase::transcribing());
        }
        advance(0.1);
        EXPECT_EQ(failedText(), QStringLiteral("Could not open your microphone"));
        EXPECT_FALSE(controller->hasEngine());
        EXPECT_FALSE(controller->hasSession());
        EXPECT_EQ(audio->engine().finishes, 0);  // nothing went to the gateway as an utterance
        EXPECT_EQ(clock.pendingCount(), 0u);     // the answer's watchdog is gone with it

        // The next press must work on the same controller, and the further 0.1 s shows that
        // nothing left from the failed utterance ends it.
        gateway->engineStarts = true;
        start();
        EXPECT_EQ(controller->phase(), DictationPhase::listening());
        advance(0.1);
        EXPECT_EQ(controller->phase(), DictationPhase::listening());
    }
}

TEST_F(Monitor, StallsAreRevivedFourTimesAtMost) {
    start();
    audio->engine().levelValue = 0.5;
    advance(0.1);  // speech first, so that only dead air could end the utterance
    // Stays at 1.0 s after a rebuild, well over the 0.6 s stall limit, so the stall persists and
    // just the 0.75 s pause and the cap hold revivals back.
    audio->engine().sinceBuffer = 1.0;
    // Each 0.8 s outlasts the 0.75 s pause after the previous rebuild, leaving room for one
    // revival per step.
    for (int i = 0; i < 4; ++i) advance(0.8);
    advance(0.7);  // a fifth stall would be due by now
    EXPECT_EQ(controller->phase(), DictationPhase::listening());
    EXPECT_EQ(controller->revivals(), 4);
    EXPECT_EQ(audio->engine().rebuilds, 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(dictationLog().contains(
            QStringLiteral("MIC: nothing is arriving and the device is still here — reviving (%1 of 4)").arg(i)));
    }
}

// With no buffer yet there is no gap to measure: it counts as 0, so three seconds pass without a
// stall, and the engine's level is published unchanged.
TEST_F(Monitor, BeforeTheFirstBufferNothingIsRevived) {
    start();
    audio->engine().sinceBuffer.reset();
    audio->engine().levelValue = 0.2;
    advance(3);
    EXPECT_EQ(audio->engine().rebuilds, 0);
    EXPECT_DOUBLE_EQ(controller->level(), 0.2);
}

TEST_F(Monitor, ConverterRefusalsRebuildOnce) {
    start();
    audio->engine().levelValue = 0.5;
    // The smallest count that triggers a rebuild, as the limit is more than 3.
    audio->engine().refusals = 4;
    advance(0.2);
    // Far over the limit again, yet the rebuild has been used, so the count below stays at 1.
    audio->engine().refusals = 40;
    advance(0.2);
    EXPECT_EQ(audio->engine().rebuilds, 1);
}

class FailOver : public DictationFixture {};

TEST_F(FailOver, AVanishedMicrophoneMovesAfterTheListSettles) {
    audio->rankedDevices = {mic(QStringLiteral("a")), mic(QStringLiteral("b")), mic(QStringLiteral("c"))};
    // The first entry matches no device present and is passed over; c then goes ahead of b,
    // although b is ranked higher.
    defaults.setStringList(QStringLiteral("microphoneLastWorking"), {QStringLiteral("gone"), QStringLiteral("c")});
    start();
    audio->engine().levelValue = 0.5;
    advance(0.1);
    audio->rankedDevices = {mic(QStringLiteral("b")), mic(QStringLiteral("c"))};
    audio->changedAt = clock.now();
    // Still inside the 0.35 s the list is given to settle; the next 0.1 s passes it.
    advance(0.3);
    EXPECT_EQ(controller->capturingOn()->uid, QStringLiteral("a"));
    advance(0.1);
    EXPECT_EQ(controller->capturingOn()->uid, QStringLiteral("c"));  // last working first
    const auto gone = dictationLog().filter(QStringLiteral("MIC: the device in use has gone"));
    // The monitor looked several times while waiting, but the loss is logged once.
    EXPECT_EQ(gone.size(), 1);
}

// The remaining device refuses, so nothing can take over. What was heard before decides the
// outcome: speech is sent on with a notice, silence ends in a failure without an engine.
TEST_F(FailOver, NoMicrophoneLeft) {
    for (bool spoke : {true, false}) {
        controller->shutdown();
        audio->rankedDevices = {mic(QStringLiteral("a"), true), mic(QStringLiteral("b"))};
        start();
        audio->engine().refusingUIDs[QStringLiteral("b")] = QStringLiteral("refused");
        audio->engine().levelValue = spoke ? 0.5 : 0;
        advance(0.1);
        audio->rankedDevices = {mic(QStringLiteral("b"))};
        // No change time is set in this test, so the move is tried without the settling wait.
        advance(0.1);
        if (spoke) {
            EXPECT_EQ(controller->phase(), DictationPhase::transcribing());
            EXPECT_EQ(controller->noticeAfterDelivery(), QStringLiteral("No microphone left to listen with"));
        } else {
            EXPECT_EQ(failedText(), QStringLiteral("No microphone left to listen with"));
            EXPECT_FALSE(controller->hasEngine());
        }
    }
}

TEST_F(FailOver, AnIdleControllerTimesNothing) {
    dictate(QStringLiteral("done and dusted"));
    fakes::pump();
    EXPECT_EQ(clock.pendingCount(), 0u);
    start();
    // The clock is not advanced after this, so the monitor's sleep has to be cancelled; it cannot
    // simply run out.
    controller->discard();
    fakes::pump();
    EXPECT_EQ(clock.pendingCount(), 0u);
}

}  // namespace
