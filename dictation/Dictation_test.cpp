/*
 * Drives one dictation controller through fake audio, gateway, desktop and app ports, and checks
 * the phase, texts, telemetry, log and counters that result. A typical test starts an utterance,
 * ends it by a release, a discard, a transport error or a closed session, and then reads what was
 * reported. Work the controller queues runs when the test pumps the event loop, so tests that
 * depend on it pump before they check. Loops that reuse the one controller bring it back to idle
 * before the next start, because a start while listening is ignored.
 */
#include "dictation/testsupport/DictationFixture.h"
#include "dictation/WordCount.h"

#include <QSignalSpy>

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation;
using namespace orvelle::dictation::fakes;
using Kind = DictationPhase::Kind;

namespace {

class ControllerState : public DictationFixture {};

// Each setter compares by value before it signals. Setting idle on an idle controller is no
// change, and of the three failures "a", "a", "b" only the first and the last count, which gives
// two signals.
TEST_F(ControllerState, ChangeSignalsFireOnlyOnRealChanges) {
    QSignalSpy phase(controller.get(), &Dictation::phaseChanged);
    controller->setPhase(DictationPhase::idle());
    EXPECT_EQ(phase.count(), 0);
    controller->setPhase(DictationPhase::failed(QStringLiteral("a")));
    controller->setPhase(DictationPhase::failed(QStringLiteral("a")));
    controller->setPhase(DictationPhase::failed(QStringLiteral("b")));
    EXPECT_EQ(phase.count(), 2);

    QSignalSpy preview(controller.get(), &Dictation::previewChanged);
    // The two spellings differ in length, four code units against five, so a plain comparison of
    // the strings would signal twice. The count of one holds only if canonically equivalent text
    // counts as equal.
    controller->setPreview(QStringLiteral("caf\u00e9"));
    controller->setPreview(QStringLiteral("cafe\u0301"));  // the same text, decomposed
    EXPECT_EQ(preview.count(), 1);
}

TEST_F(ControllerState, DerivedPropertiesFollowOnboardingAndTheCaret) {
    EXPECT_FALSE(controller->canUndoRewrite());
    EXPECT_FALSE(controller->hasTextToShow());
    dictate(QStringLiteral("hello there"));
    EXPECT_TRUE(controller->hasTextToShow());  // typed: the text is at the caret
    // A click may have put the caret anywhere, so the controller no longer has text it can place
    // at the caret, though the transcript itself is still held.
    desktop->caretHandler(CaretEvent::click, std::nullopt);
    EXPECT_FALSE(controller->hasTextToShow());  // transcripts alone do not count once onboarded
    // The flag is changed behind the controller's back, and the property must follow it without
    // any call on the controller. With onboarding unfinished, the transcript from above is enough.
    defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), false);
    EXPECT_TRUE(controller->hasTextToShow());
}

// Without permission prewarm() must not make an engine. The same call makes exactly one once
// access is authorised, so the empty list above is due to the permission and not to a prewarm that
// does nothing.
TEST_F(ControllerState, PrewarmNeedsPermission) {
    audio->auth = MicrophoneAuthorisation::notDetermined;
    controller->prewarm();
    EXPECT_TRUE(audio->engines.empty());
    audio->auth = MicrophoneAuthorisation::authorised;
    controller->prewarm();
    EXPECT_EQ(audio->engines.size(), 1u);
}

// A word is a non-empty piece between separators, so blank text has none and a run of separators
// counts as one: the two spaces in "a  b\nc" add no empty word, and the answer is 3. The line
// separator U+2028 and the no-break space U+00A0 split words too.
TEST(WordCount, CountsPiecesBetweenWhitespaceAndLineBreaks) {
    EXPECT_EQ(wordCount(QString()), 0);
    EXPECT_EQ(wordCount(QStringLiteral("  \n \r\n ")), 0);
    EXPECT_EQ(wordCount(QStringLiteral("a  b\nc")), 3);
    EXPECT_EQ(wordCount(QStringLiteral("one\u2028two\u00a0three")), 3);
}

class Starting : public DictationFixture {};

TEST_F(Starting, RefusalsCarryTheirTextAndCode) {
    struct Case {
        std::function<void(Starting&)> arrange;
        QString text;
        // Empty where the refusal must send no failure telemetry and must not count as an ended
        // utterance, as with the required update.
        std::optional<DictationErrorCode> code;
    };
    // Every case spoils one condition of an otherwise working set of fakes, so the text that comes
    // out can be traced to that condition alone.
    const std::vector<Case> cases = {
        {[](Starting& t) { t.app->network = false; },
         QStringLiteral("You're offline. Connect to the internet to dictate."), DictationErrorCode::network},
        {[](Starting& t) { t.audio->auth = MicrophoneAuthorisation::denied; },
         QStringLiteral("Microphone access is denied. Turn on a microphone in your sound settings."),
         DictationErrorCode::micDenied},
        {[](Starting& t) { t.audio->defaultInput = false; }, QStringLiteral("No microphone found"),
         DictationErrorCode::micDenied},
        {[](Starting& t) { t.gateway->hasAddress = false; }, QStringLiteral("Can't reach Orvelle right now"),
         DictationErrorCode::notConfigured},
        {[](Starting& t) { t.app->blocking = true; }, QStringLiteral("Orvelle is downloading a required update."),
         std::nullopt},
    };
    // Assigning through the pointers resets the contents of the fakes while the objects stay the
    // same ones, so pointers to them held elsewhere remain good. This also clears the recorded
    // events, which the check for exactly one failure relies on. The gateway is not replaced, so
    // its flag is put back by hand.
    for (const auto& c : cases) {
        *app = FakeApp();
        *audio = FakeAudio();
        gateway->hasAddress = true;
        failures = ended = 0;
        c.arrange(*this);
        // The previous case left the controller in a failed phase. Going back to idle first is
        // what makes the reported duration 0.
        controller->setPhase(DictationPhase::idle());
        start();
        EXPECT_EQ(failedText(), c.text);
        EXPECT_EQ(failures, 1) << c.text.toStdString();
        const auto failed = app->eventsOf<TelemetryEvents::DictationFailed>();
        if (c.code) {
            ASSERT_EQ(failed.size(), 1u) << c.text.toStdString();
            EXPECT_EQ(failed[0].error, *c.code);
            EXPECT_EQ(failed[0].durationSeconds, 0);  // idle on entry
            // A refusal comes before the utterance has an identifier, unlike a tap that is refused
            // after listening began.
            EXPECT_FALSE(failed[0].dictationID);
            EXPECT_EQ(ended, 1);
        } else {
            EXPECT_TRUE(failed.empty());
            EXPECT_EQ(ended, 0);  // the update refusal ends nothing
        }
        // The end cue answers a capture that was listening. None of these cases got that far, so
        // it must stay silent.
        EXPECT_EQ(audio->endCues, 0);
    }
}

TEST_F(Starting, BeginsListeningWithTheUtterancesConfiguration) {
    // The order is the ranking: the first entry is the one that capture, the engine's chooser and
    // the set of tried devices must all name.
    audio->rankedDevices = {mic(QStringLiteral("usb")), mic(QStringLiteral("builtin"))};
    desktop->appName = QStringLiteral("unknown");
    app->translationOn = true;
    start();
    ASSERT_EQ(controller->phase(), DictationPhase::listening());
    EXPECT_EQ(audio->startCues, 1);
    EXPECT_TRUE(audio->capturing);
    EXPECT_EQ(controller->capturingOn()->uid, QStringLiteral("usb"));
    EXPECT_EQ(controller->triedDevices(), QSet<QString>{QStringLiteral("usb")});
    EXPECT_EQ(audio->engine().chooser()->uid, QStringLiteral("usb"));
    const auto& config = gateway->transcriber().config;
    EXPECT_FALSE(config.targetApp);  // "unknown" is no application
    EXPECT_EQ(config.languages, QStringList{QStringLiteral("en")});
    EXPECT_EQ(config.languageStyles.value(QStringLiteral("en")), QStringLiteral("casual"));
    EXPECT_EQ(config.targetLanguage, LanguageTag(QStringLiteral("fr")));
    EXPECT_EQ(config.mode, UtteranceMode::dictate);
    EXPECT_EQ(app->eventsOf<TelemetryEvents::DictationStarted>().size(), 1u);
    EXPECT_TRUE(controller->currentDictationID());
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("MIC: capture starting on USB — available: USB | BUILTIN")));
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("target app — (none)")));

    // A second begin() while listening leaves the running utterance alone. It is logged, and the
    // count of transcribers stays at one.
    controller->begin();
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("begin ignored — phase is listening")));
    EXPECT_EQ(gateway->transcribers.size(), 1u);
}

TEST_F(Starting, GracesFollowTheWirelessFlag) {
    // A wireless microphone gets longer waits in all three watches: 4.1 against 2.0 for silence,
    // 2.5 against 0.4 for waking and 8.0 against 4.0 for dead air.
    for (bool wireless : {false, true}) {
        audio->rankedDevices = {mic(QStringLiteral("m"), wireless)};
        // Without the shutdown the second start would be ignored as already listening, and the
        // values of the first microphone would be read again.
        controller->shutdown();
        start();
        EXPECT_DOUBLE_EQ(controller->silence().grace, wireless ? 4.1 : 2.0);
        EXPECT_DOUBLE_EQ(controller->wake().deadline, wireless ? 2.5 : 0.4);
        EXPECT_DOUBLE_EQ(controller->deadAir().grace, wireless ? 8.0 : 4.0);
    }
    controller->shutdown();
    // An empty ranking does not stop the start. The chooser then answers with no device, nothing
    // is marked as tried, and the log names "nothing" with an empty list.
    audio->rankedDevices.clear();
    start();
    EXPECT_TRUE(controller->triedDevices().isEmpty());
    EXPECT_FALSE(audio->engine().chooser());
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("MIC: capture starting on nothing — available: ")));
}

TEST_F(Starting, AFirstPermissionPromptBeginsAClickStartedUtterance) {
    audio->auth = MicrophoneAuthorisation::notDetermined;
    // The start ends in a permission request and leaves the phase at idle. The utterance begins
    // only once the stored request is answered.
    start();
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
    ASSERT_TRUE(audio->pendingRequest);
    // The key is released while the prompt is up: nothing is listening yet, so nothing happens.
    controller->endUtterance(0.2);
    // The state is changed before the answer is given, so a controller that looks at the
    // authorisation again finds it granted.
    audio->auth = MicrophoneAuthorisation::authorised;
    audio->pendingRequest(true);
    fakes::pump();
    EXPECT_EQ(controller->phase(), DictationPhase::listening());
    EXPECT_TRUE(controller->isClickStarted());  // its Use it and Discard controls show
    EXPECT_EQ(captureBegan, 2);
    // A hold of 0.1 seconds is under the half second that a held key needs. It passes here because
    // the utterance counts as started by a click, with no key held down.
    release(0.1);  // never refused as a tap
    EXPECT_EQ(controller->phase(), DictationPhase::transcribing());
}

TEST_F(Starting, ARefusedPromptReportsIt) {
    audio->auth = MicrophoneAuthorisation::notDetermined;
    start();
    // A refusal must show a failure of its own rather than leave the controller idle without a
    // word.
    audio->pendingRequest(false);
    EXPECT_EQ(failedText(), QStringLiteral("Microphone access was refused."));
}

class Ending : public DictationFixture {};

TEST_F(Ending, AShortTapIsRefusedAndAbandonsTheCapture) {
    start();
    // The session is fetched before the release because the controller lets go of it when it
    // refuses the tap. The pointer kept here is what allows its stop to be counted afterwards.
    auto session = gateway->lastSession();
    // This is just under the limit: 499 ms is refused, while the next test shows that exactly 500
    // ms is accepted.
    release(0.499);
    EXPECT_EQ(failedText(), QStringLiteral("Keep holding Right Ctrl or double tap to speak"));
    EXPECT_FALSE(controller->hasEngine());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(session->stops, 1);
    EXPECT_EQ(audio->endCues, 1);  // still listening when reported
    EXPECT_EQ(audio->engine().stops, 1);
    const auto failed = app->eventsOf<TelemetryEvents::DictationFailed>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].error, DictationErrorCode::tooShort);
    // The utterance had already begun, so the failure carries its identifier, and the controller
    // still holds the same one after the refusal.
    EXPECT_EQ(failed[0].dictationID, controller->currentDictationID());
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("tap of 499 ms — asking for a hold")));
}

TEST_F(Ending, HoldsAndLocksAreAccepted) {
    // Three ways past the tap check: a hold of exactly the limit, an end that gives no hold time
    // at all, and a short release after the utterance was locked hands-free.
    const std::vector<std::function<void(Ending&)>> ways = {
        [](Ending& t) { t.release(0.5); },
        [](Ending& t) { t.controller->endUtterance(std::nullopt); },
        [](Ending& t) { t.controller->lockHandsFree(); t.release(0.1); },
    };
    for (const auto& way : ways) {
        // Shutdown also drops the engine, so each round starts with a new one and the counts of
        // one finish and one stop belong to that round alone.
        controller->shutdown();
        start();
        way(*this);
        EXPECT_EQ(controller->phase(), DictationPhase::transcribing());
        EXPECT_EQ(audio->engine().finishes, 1);
        EXPECT_EQ(audio->engine().stops, 1);
        EXPECT_TRUE(controller->hasEngine());  // kept for the next utterance
    }
}

TEST_F(Ending, TheWorkingMicrophoneListKeepsEightAndOnlyAfterSound) {
    // The list starts out full, with eight entries, so adding a ninth has to push one out.
    defaults.setStringList(QStringLiteral("microphoneLastWorking"),
                           {"a", "b", "c", "d", "e", "f", "g", "h"});
    audio->rankedDevices = {mic(QStringLiteral("z"))};
    start();
    // The peak is set after the start because it belongs to the engine in use. A peak of 32 still
    // counts as silence and 33 as sound, so the two halves of the test sit on either side of the
    // limit.
    audio->engine().peak = 32;  // silent
    release();
    // A silent utterance proves nothing about the microphone, so the old first entry stays in
    // front and "z" is not recorded.
    EXPECT_EQ(defaults.stringList(QStringLiteral("microphoneLastWorking"))->first(), QStringLiteral("a"));
    EXPECT_TRUE(controller->utteranceWasSilent());
    controller->shutdown();
    start();
    audio->engine().peak = 33;
    release();
    const auto list = *defaults.stringList(QStringLiteral("microphoneLastWorking"));
    EXPECT_EQ(list.size(), 8);
    // The microphone that was heard goes to the front, ahead of the eight older entries, and the
    // length stays at eight.
    EXPECT_EQ(list.first(), QStringLiteral("z"));
}

// Discarding is the user's choice and not a failure: it returns to idle, drops the session and
// raises the count, but sends no failure telemetry. It works only while listening.
TEST_F(Ending, DiscardThrowsTheUtteranceAway) {
    start();
    QSignalSpy discards(controller.get(), &Dictation::discardCountChanged);
    controller->discard();
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
    EXPECT_EQ(controller->discardCount(), 1);
    EXPECT_EQ(discards.count(), 1);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_TRUE(app->eventsOf<TelemetryEvents::DictationFailed>().empty());
    start();
    release();
    controller->discard();  // transcribing: nothing
    EXPECT_EQ(controller->discardCount(), 1);
}

TEST_F(Ending, TheCaretWatchForgetsTheTextOnlyWhenTheCaretMayHaveMoved) {
    dictate(QStringLiteral("some words"));
    ASSERT_TRUE(controller->textAtCaret());
    // Copying leaves the caret where it was, and so does activating the application that received
    // the text or this process itself. None of the three may drop the text.
    desktop->caretHandler(CaretEvent::copyChord, std::nullopt);
    desktop->caretHandler(CaretEvent::activated, desktop->pid);  // the same application
    desktop->caretHandler(CaretEvent::activated, qint64(1));     // this process
    EXPECT_TRUE(controller->textAtCaret());
    desktop->caretHandler(CaretEvent::otherKey, std::nullopt);
    EXPECT_FALSE(controller->textAtCaret());
    // The handler is already gone when the call returns, so the controller takes the watch down
    // while handling the event.
    EXPECT_FALSE(desktop->caretHandler);  // the watch stops with the text
    EXPECT_TRUE(dictationLog().contains(
        QStringLiteral("cursor may have moved (key press) — ✦ and undo need a selection now")));
}

class Failures : public DictationFixture {};

TEST_F(Failures, DurationIsRoundedToTenthsHalfAwayFromZero) {
    // The first value is a true tie, since 1.25 is exact in binary: 12.5 tenths go up to 13,
    // giving 1.3, where rounding to even would give 1.2. The second is 12.4 tenths and goes down
    // to 12.
    for (auto [elapsed, expected] : {std::pair{1.25, 1.3}, std::pair{1.24, 1.2}}) {
        // Events pile up over the rounds, and the check below expects exactly one.
        app->events.clear();
        controller->shutdown();
        start();
        clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(elapsed)));
        send(TransportError::overloaded());
        const auto failed = app->eventsOf<TelemetryEvents::DictationFailed>();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_DOUBLE_EQ(failed[0].durationSeconds, expected);
    }
}

TEST_F(Failures, ShutdownIsQuietAndRepeatable) {
    start();
    controller->shutdown();
    // The second call finds nothing left to tear down and must neither report a failure nor count
    // an ended utterance.
    controller->shutdown();
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
    EXPECT_FALSE(controller->hasEngine());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(failures + ended, 0);
    EXPECT_TRUE(app->eventsOf<TelemetryEvents::DictationFailed>().empty());
    fakes::pump();
    // A timer still pending here would fire into a controller that has already shut down.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(Failures, ABlankServerMessageShowsTheDefaultSentence) {
    start();
    // Whitespace counts as no message, otherwise the user would be shown an empty failure.
    send(TransportError::serverError(QStringLiteral("  \n")));
    EXPECT_EQ(failedText(), QStringLiteral("The dictation service had a problem. Try again in a moment."));
}

class Sessions : public DictationFixture {};

TEST_F(Sessions, ClosuresShowTheirSentence) {
    struct Case {
        speech::StreamCloseReason reason;
        bool network, offline;
        QString text;
    };
    // The same refusal with 401 yields three sentences. It means an expired session only while the
    // connection is good. With the network up but the service out of reach it is a connection
    // problem, and with no network it is the offline message.
    const std::vector<Case> cases = {
        {speech::StreamCloseReason::upgradeRefused(401), true, false,
         QStringLiteral("Your session expired. Sign out and back in to keep dictating.")},
        {speech::StreamCloseReason::upgradeRefused(401), true, true,
         QStringLiteral("Can't reach Orvelle right now. Try again in a moment.")},
        {speech::StreamCloseReason::upgradeRefused(401), false, true,
         QStringLiteral("You're offline. Connect to the internet to dictate.")},
        {speech::StreamCloseReason::upgradeRefused(503), true, false,
         QStringLiteral("The dictation service refused the connection (503). Try again in a moment.")},
        {speech::StreamCloseReason::peerUnresponsive(), true, false,
         QStringLiteral("Lost contact with the dictation service. Check your connection and try again.")},
    };
    for (const auto& c : cases) {
        app->network = c.network;
        app->offline = c.offline;
        app->rechecks = 0;
        app->events.clear();
        controller->shutdown();
        // A start without network is refused before any session exists, so the network is switched
        // on for the start and set to the case's value only before the closure.
        app->network = true;
        start();
        app->network = c.network;
        gateway->lastSession()->publish(SessionState::closed(c.reason));
        fakes::pump();
        EXPECT_EQ(failedText(), c.text);
        // Of the combinations listed, only a network that looks up while the app is offline leads
        // to another check.
        EXPECT_EQ(app->rechecks, c.network && c.offline ? 1 : 0);
        EXPECT_FALSE(controller->hasSession());
        EXPECT_FALSE(controller->hasEngine());
        ASSERT_EQ(app->eventsOf<TelemetryEvents::DictationFailed>().size(), 1u);
        EXPECT_EQ(app->eventsOf<TelemetryEvents::DictationFailed>()[0].error, DictationErrorCode::network);
    }
}

TEST_F(Sessions, AClosureAtTheControllersRequestIsSilent) {
    start();
    // Discarding closes the session from this side. The closure may arrive late, so the loop is
    // pumped before checking that it was not taken for a failure.
    controller->discard();
    fakes::pump();
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
    EXPECT_EQ(failures, 0);
}

TEST_F(Sessions, EveryUtteranceConnectsAfreshAndNothingOutlivesItsTeardown) {
    // Sessions still waiting to be released are let go first, so the baseline does not include any
    // that would vanish later and hide a leak.
    fakes::pump();
    const int before = FakeSession::live;
    dictate(QStringLiteral("first words here"));
    dictate(QStringLiteral("second words here"));
    EXPECT_EQ(gateway->sessions.size(), 2u);
    // Each round starts straight from the failed phase of the one before, without a shutdown. One
    // session kept per round would leave the live count a hundred too high.
    for (int i = 0; i < 100; ++i) {
        start();
        gateway->lastSession()->publish(SessionState::closed(speech::StreamCloseReason::transportFailure()));
        fakes::pump();
    }
    fakes::pump();
    EXPECT_EQ(FakeSession::live, before);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

}  // namespace
