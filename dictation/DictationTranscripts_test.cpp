/*
 * Drives the dictation controller against fake gateway, desktop, audio, application and clock
 * objects, and checks what each stream event leaves behind. A typical case calls start() and
 * release(), sends an event, then reads the phase, the typed or copied text, the history and the
 * tracked telemetry; dictate() is used where the text is what matters. The first group covers
 * finals, errors and delivery. The second moves the clock past the 6 and 60 second limits and lets
 * answers arrive late, when another utterance may already be running.
 */
#include "dictation/testsupport/DictationFixture.h"

#include <QSignalSpy>

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation;
using namespace orvelle::dictation::fakes;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so fakes changed in one test do not affect the
// next. Within a test they keep their state, which is why several loops clear events or offers
// themselves.
class Transcripts : public DictationFixture {};

// Three partials give two signals: empty to "hel" is a change, "hel" again is none, and "hello" is
// the second.
TEST_F(Transcripts, PartialsUpdateThePreviewOnceEach) {
    start();
    QSignalSpy preview(controller.get(), &Dictation::previewChanged);
    send(PartialTranscript{QStringLiteral("hel"), 1});
    send(PartialTranscript{QStringLiteral("hel"), 2});
    send(PartialTranscript{QStringLiteral("hello"), 3});
    EXPECT_EQ(preview.count(), 2);
    EXPECT_EQ(controller->preview(), QStringLiteral("hello"));
}

TEST_F(Transcripts, AFinalIsRecordedTypedAndTheSessionDropped) {
    start();
    auto session = gateway->lastSession();
    release();
    // The spaces and line break around the words are there to be trimmed: typed text, history and
    // transcripts below all hold the bare words.
    send(FinalTranscript(QStringLiteral("  hello there friend  \n"), LanguageTag(QStringLiteral("und")),
                         LanguageTag(QStringLiteral("de")), QStringLiteral("hallo")));
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
    EXPECT_EQ(controller->transcripts(), QStringList{QStringLiteral("hello there friend")});
    EXPECT_EQ(desktop->typed, std::vector<QString>{QStringLiteral("hello there friend")});
    EXPECT_EQ(landed, std::vector<QString>{QStringLiteral("hello there friend")});
    EXPECT_EQ(controller->textAtCaret(), QStringLiteral("hello there friend"));
    ASSERT_EQ(app->history->saved.size(), 1u);
    const auto& row = app->history->saved[0];
    EXPECT_EQ(row.response, QStringLiteral("hello there friend"));
    EXPECT_EQ(row.kind, HistoryRecord::Kind::dictation);
    EXPECT_FALSE(row.language);  // "und" is stored as none
    EXPECT_EQ(row.translatedTo, LanguageTag(QStringLiteral("de")));
    EXPECT_EQ(row.original, QStringLiteral("hallo"));
    EXPECT_EQ(row.application, QStringLiteral("Editor"));
    const auto done = app->eventsOf<TelemetryEvents::DictationCompleted>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].delivery, Delivery::typed);
    EXPECT_EQ(done[0].wordCount, 3);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(session->stops, 1);
    EXPECT_TRUE(app->offers.empty());  // "und" is never offered
    EXPECT_FALSE(controller->isDelivering());
    EXPECT_EQ(clock.pendingCount(), 0u);  // at rest, nothing is timed
}

TEST_F(Transcripts, TheTargetApplicationIsKnownByItsWindowClass) {
    struct Case {
        QStringList windowClass;
        QString targetApp;
    };
    for (const auto& c : std::vector<Case>{{{"google-chrome", "Google-chrome"}, "com.google.Chrome"},
                                           {{"navigator", "firefox"}, "org.mozilla.firefox"},
                                           {{"gedit", "Gedit"}, "other"},
                                           {{}, "other"}}) {
        desktop->windowClass = c.windowClass;
        app->events.clear();
        dictate(QStringLiteral("hello there"));
        const auto done = app->eventsOf<TelemetryEvents::DictationCompleted>();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].targetApp.value, c.targetApp) << c.windowClass.join(u' ').toStdString();
    }
}

// Three words fall short of the minimum, four reach it, and "other" is turned down although it has
// four words.
TEST_F(Transcripts, LanguagesAreOfferedForFourWordsOnce) {
    struct Case {
        QString text, language;
        bool offered;
    };
    for (const auto& c : std::vector<Case>{{"one two three", "fr", false},
                                           {"one two three four", "fr", true},
                                           {"one two three four", "other", false}}) {
        app->offers.clear();
        start();
        release();
        send(FinalTranscript(c.text, LanguageTag(c.language)));
        EXPECT_EQ(!app->offers.empty(), c.offered) << c.text.toStdString();
    }
}

// The typed text gains U+202B (right-to-left embedding) in front and U+202C (pop directional
// formatting) behind; the transcript list and the history keep the four letters alone.
TEST_F(Transcripts, RightToLeftTextIsWrappedOnlyWhereItIsTyped) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    dictate(hebrew);
    ASSERT_EQ(desktop->typed.size(), 1u);
    EXPECT_EQ(desktop->typed[0], QStringLiteral("\u202B") + hebrew + QStringLiteral("\u202C"));
    EXPECT_EQ(controller->transcripts().front(), hebrew);
    EXPECT_EQ(app->history->saved[0].response, hebrew);
}

TEST_F(Transcripts, DeliveryFallsBackToTheClipboard) {
    desktop->probe = {FieldProbe::Kind::noField, QStringLiteral("no focus")};
    dictate(QStringLiteral("paste me"));
    EXPECT_EQ(desktop->clipboard, QStringLiteral("paste me"));
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(controller->phase(), DictationPhase::idle());  // a delivery, not a failure

    desktop->probe = {FieldProbe::Kind::field, {}};
    // The second way to the clipboard: the field is there but insertion fails with nothing typed,
    // so the whole text is copied and a message tells the user to paste it.
    desktop->typingWorks = false;
    // The first dictation tracked a completion too; without clearing it the count below would be
    // 2.
    app->events.clear();
    dictate(QStringLiteral("refused text"));
    EXPECT_EQ(desktop->clipboard, QStringLiteral("refused text"));
    EXPECT_EQ(failedText(), QStringLiteral("Couldn't type it there. Press Ctrl + V to paste."));
    const auto done = app->eventsOf<TelemetryEvents::DictationCompleted>();
    ASSERT_EQ(done.size(), 1u);  // once, as a clipboard delivery
    EXPECT_EQ(done[0].delivery, Delivery::clipboard);
    EXPECT_FALSE(controller->textAtCaret());
}

// A terminal pastes with Ctrl + Shift + V: the copied notice and the late failure are told so.
TEST_F(Transcripts, IntoATerminalTheClipboardIsPastedWithShift) {
    desktop->terminal = true;
    desktop->probe = {FieldProbe::Kind::noField, QStringLiteral("no text field")};
    dictate(QStringLiteral("ls -la"));
    EXPECT_EQ(desktop->clipboard, QStringLiteral("ls -la"));
    EXPECT_EQ(copied, 1);
    EXPECT_TRUE(copiedIntoTerminal);

    desktop->probe = {FieldProbe::Kind::field, {}};
    desktop->typingWorks = false;
    dictate(QStringLiteral("git status"));
    EXPECT_EQ(failedText(), QStringLiteral("Couldn't type it there. Press Ctrl + Shift + V to paste."));

    desktop->terminal = false;
    desktop->probe = {FieldProbe::Kind::noField, QStringLiteral("no text field")};
    dictate(QStringLiteral("elsewhere"));
    // Two copies for want of a field and one after refused typing: each passes through
    // copyToClipboard, which reports the terminal state of that moment.
    EXPECT_EQ(copied, 3);
    EXPECT_FALSE(copiedIntoTerminal);
}

// Typing that stopped part-way left the beginning in the field and typed nothing after it: the clipboard
// holds the rest, so that pasting it there finishes the text once.
TEST_F(Transcripts, TypingThatStopsPartWayLeavesTheRestOnTheClipboard) {
    desktop->typingWorks = false;
    // "First line." is 11 characters and the line break makes 12, so the typed part ends at the
    // break and the clipboard starts with "Second".
    desktop->typingStopsAfter = 12;
    dictate(QStringLiteral("First line.\nSecond line."));
    ASSERT_EQ(desktop->typed, (std::vector<QString>{QStringLiteral("First line.\n")}));
    EXPECT_EQ(desktop->clipboard, QStringLiteral("Second line."));
    EXPECT_EQ(failedText(), QStringLiteral("Couldn't type it there. Press Ctrl + V to paste."));
    const auto done = app->eventsOf<TelemetryEvents::DictationCompleted>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].delivery, Delivery::clipboard);
    EXPECT_FALSE(controller->textAtCaret());
}

TEST_F(Transcripts, BeforeOnboardingTheTextStaysInTheWindow) {
    defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), false);
    // deliver returns before it raises the delivery count, so isDelivering must not change even
    // briefly; a spy would catch true followed by false, which a check at the end would miss.
    QSignalSpy delivering(controller.get(), &Dictation::isDeliveringChanged);
    dictate(QStringLiteral("practice words"));
    EXPECT_TRUE(desktop->typed.empty());
    EXPECT_FALSE(desktop->clipboard);
    EXPECT_EQ(delivering.count(), 0);
    const auto done = app->eventsOf<TelemetryEvents::DictationCompleted>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].delivery, Delivery::inApp);
    EXPECT_EQ(done[0].context, TelemetryContext::tutorial);
    EXPECT_TRUE(app->tutorialDictation);
}

TEST_F(Transcripts, EmptyFinalsSayWhatHappened) {
    struct Case {
        bool silent;
        std::optional<QString> notice;
        QString text;
        DictationErrorCode code;
    };
    const std::vector<Case> cases = {
        {true, std::nullopt, QStringLiteral("No sound reached your microphone"), DictationErrorCode::noAudio},
        {false, std::nullopt, QStringLiteral("Didn't catch that, try again"), DictationErrorCode::noSpeech},
    };
    for (const auto& c : cases) {
        app->events.clear();
        start();
        // Set before release(): a peak of 0 marks the utterance as silent, 500 as one with sound.
        audio->engine().peak = c.silent ? 0 : 500;
        release();
        send(FinalTranscript(QStringLiteral(" \n "), LanguageTag(QStringLiteral("en"))));
        EXPECT_EQ(failedText(), c.text);
        const auto failed = app->eventsOf<TelemetryEvents::DictationFailed>();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].error, c.code);
        EXPECT_FALSE(controller->hasSession());
    }
}

TEST_F(Transcripts, APendingNoticeReplacesTheEmptyTextAndFollowsADelivery) {
    start();
    clock.advance(std::chrono::milliseconds(10));
    // A tenth of a second of sound and then 4.1 seconds of quiet end the utterance without
    // release(), and that leaves the notice waiting.
    audio->engine().levelValue = 0.5;  // speech
    advance(0.1);
    audio->engine().levelValue = 0;
    advance(4.1);  // dead air ends the utterance
    ASSERT_EQ(controller->phase(), DictationPhase::transcribing());
    EXPECT_EQ(controller->noticeAfterDelivery(), QStringLiteral("Are you still speaking?"));
    // The last argument reports a failed clean-up. handleFinal sets its own notice only if none is
    // waiting, so the question from before is the one shown.
    send(FinalTranscript(QStringLiteral("I was saying"), LanguageTag(QStringLiteral("en")), std::nullopt,
                         std::nullopt, true));
    EXPECT_EQ(desktop->typed.size(), 1u);
    EXPECT_EQ(failedText(), QStringLiteral("Are you still speaking?"));  // clean-up notice not stacked
    EXPECT_FALSE(controller->noticeAfterDelivery());
}

TEST_F(Transcripts, TranslationLandsOrFallsBack) {
    app->translationOn = true;
    dictate(QStringLiteral("bonjour"));
    EXPECT_FALSE(app->landed);
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("translation fell back — typed as spoken")));
    start();
    release();
    send(FinalTranscript(QStringLiteral("bonjour"), LanguageTag(QStringLiteral("en")), LanguageTag(QStringLiteral("fr"))));
    EXPECT_EQ(app->landed, QStringLiteral("fr"));
    EXPECT_FALSE(app->live);
}

TEST_F(Transcripts, TransportErrorsCarryTheirTextAndCode) {
    struct Case {
        TransportError error;
        // network is whether there is a connection at all; offline is the app's own mark. An
        // expired token with both true gives the try-again text, with offline false the session
        // text.
        bool network, offline;
        QString text;
        std::optional<DictationErrorCode> code;
    };
    const std::vector<Case> cases = {
        {TransportError::badRequest(QStringLiteral("x")), true, false,
         QStringLiteral("Something went wrong at our end. That dictation was lost."), DictationErrorCode::other},
        {TransportError::connectionFailed(), true, false, QStringLiteral("Lost connection. Try again."),
         DictationErrorCode::network},
        {TransportError::connectionFailed(), false, false,
         QStringLiteral("You're offline. Connect to the internet to dictate."), DictationErrorCode::network},
        {TransportError::tokenExpired(), true, true, QStringLiteral("Can't reach Orvelle right now. Try again in a moment."),
         DictationErrorCode::other},
        {TransportError::tokenExpired(), true, false,
         QStringLiteral("Your session expired. Sign out and back in to keep dictating."), DictationErrorCode::other},
        {TransportError::rateLimited(QStringLiteral("slow down")), true, false, QStringLiteral("Slow down."),
         std::nullopt},
        {TransportError::cancelled(), true, false, QStringLiteral("Dictation stopped."), std::nullopt},
        {TransportError::serverDraining(), true, false,
         QStringLiteral("The dictation service is restarting. Try again in a moment."), DictationErrorCode::network},
        {TransportError::serverError(QStringLiteral("Model down.")), true, false, QStringLiteral("Model down."),
         DictationErrorCode::transcriptionError},
    };
    for (const auto& c : cases) {
        app->events.clear();
        app->network = true;
        start();
        // Applied after start(), so the connection is lost during the utterance and not before it.
        app->network = c.network;
        app->offline = c.offline;
        release();
        auto stream = gateway->transcriber().events;
        send(c.error);
        EXPECT_EQ(failedText(), c.text);
        const auto failed = app->eventsOf<TelemetryEvents::DictationFailed>();
        // Rate limiting and cancelling have no code and must track no failure. The check does not
        // stop the test when it fails, so the next line tests for an empty list before indexing.
        EXPECT_EQ(failed.size(), c.code ? 1u : 0u) << c.text.toStdString();
        if (c.code && !failed.empty()) {
            EXPECT_EQ(failed[0].error, *c.code);
        }
        EXPECT_FALSE(controller->hasSession());
        EXPECT_FALSE(controller->hasEngine());
        EXPECT_FALSE(stream->isTerminated());  // the stream goes on until the transcriber ends it
        // Ending the stream and pumping lets the queued end be handled before the next case starts
        // its own stream.
        stream->finish();
        fakes::pump();
        app->offline = false;
    }
}

TEST_F(Transcripts, TwoRevivalsWarnAfterDelivery) {
    start();
    audio->engine().levelValue = 0.5;
    // Each round makes the engine look stalled for 0.04 s and then healthy for 0.8 s, which counts
    // as one revival. Two rounds reach the limit of 2 in completionTail.
    for (int i = 0; i < 2; ++i) {
        audio->engine().sinceBuffer = 1.0;  // stalled
        advance(0.04);
        audio->engine().sinceBuffer = 0.01;
        advance(0.8);
    }
    EXPECT_EQ(controller->revivals(), 2);
    release();
    send(FinalTranscript(QStringLiteral("some words"), LanguageTag(QStringLiteral("en"))));
    EXPECT_EQ(failedText(), QStringLiteral("Your microphone kept cutting out — some words may be missing"));
}

class Watchdogs : public DictationFixture {};

TEST_F(Watchdogs, ASlowAnswerIsSaidAndALostOneGivenUp) {
    start();
    release();
    // 5.9 s is just short of the 6 s notice and 0.2 more passes it, at 6.1. Another 54 makes 60.1,
    // past the 60 s watchdog.
    advance(5.9);
    EXPECT_FALSE(controller->isAnswerSlow());
    advance(0.2);
    EXPECT_TRUE(controller->isAnswerSlow());
    advance(54);
    EXPECT_EQ(failedText(), QStringLiteral("That took too long. Try again."));
    EXPECT_FALSE(controller->isAnswerSlow());
    const auto failed = app->eventsOf<TelemetryEvents::DictationFailed>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].error, DictationErrorCode::timeout);
    // A late final is still delivered while nothing new has begun.
    send(FinalTranscript(QStringLiteral("late words"), LanguageTag(QStringLiteral("en"))));
    // completionTail puts idle in place of the timeout failure, so the message goes once the late
    // words have been handled.
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
    EXPECT_EQ(desktop->typed.size(), 1u);
}

TEST_F(Watchdogs, OptimiseUtterancesNeverShowTheSlowNotice) {
    dictate(QStringLiteral("words to improve"));
    ASSERT_TRUE(controller->beginOptimise(std::nullopt));
    fakes::pump();
    release();
    // Past the 6 s limit, but that timer is not set for a rewrite.
    advance(7);
    EXPECT_FALSE(controller->isAnswerSlow());
}

TEST_F(Watchdogs, AStaleStreamNeverActsOnTheNextUtterance) {
    start();
    release();
    advance(61);  // the watchdog gave up
    // Taken before the retry, since start() opens a new stream and this is then the way to reach
    // the old one.
    auto stale = gateway->transcriber().events;
    start();  // the user retries at once
    ASSERT_EQ(controller->phase(), DictationPhase::listening());
    // Both a final and an error are sent through the old stream; their number no longer matches,
    // so neither types text nor ends the new utterance.
    stale->yield(FinalTranscript(QStringLiteral("old words"), LanguageTag(QStringLiteral("en"))));
    stale->yield(TransportError::connectionFailed());
    // Handlers are queued, so without pumping the checks below would pass before the old events
    // were even looked at.
    fakes::pump();
    EXPECT_EQ(controller->phase(), DictationPhase::listening());
    EXPECT_TRUE(desktop->typed.empty());
    EXPECT_TRUE(controller->hasSession());
    release();
    send(FinalTranscript(QStringLiteral("new words"), LanguageTag(QStringLiteral("en"))));
    EXPECT_EQ(desktop->typed, std::vector<QString>{QStringLiteral("new words")});
}

TEST_F(Watchdogs, LateOutcomesWaitWhileANewUtteranceListens) {
    // The save is held back so that its failure arrives while the second utterance is listening.
    app->history->holdSaves = true;
    app->history->saveError = QStringLiteral("disk full");
    dictate(QStringLiteral("first words"));
    start();
    ASSERT_EQ(controller->phase(), DictationPhase::listening());
    for (auto& done : app->history->held) done(std::nullopt);
    // A late failure must not end the new utterance. Its text waits in noticeAfterDelivery and is
    // shown by completionTail after the next delivery.
    EXPECT_EQ(controller->phase(), DictationPhase::listening());
    EXPECT_EQ(controller->noticeAfterDelivery(), QStringLiteral("Couldn't save to History"));
    release();
    // The second save is allowed to succeed, so the notice at the end can come only from the
    // first.
    app->history->saveError.reset();
    app->history->holdSaves = false;
    send(FinalTranscript(QStringLiteral("second words"), LanguageTag(QStringLiteral("en"))));
    EXPECT_EQ(failedText(), QStringLiteral("Couldn't save to History"));
}

}  // namespace
