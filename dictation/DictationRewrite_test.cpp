/*
 * Drives the controller through whole optimise utterances against fake ports, checking the field,
 * the history, the telemetry and the message shown. A typical case starts the utterance, pumps
 * pending work, releases, and then sends the final transcript, which triggers the placement. The
 * fake desktop's scripted outcomes and typing settings decide how that placement ends. Undo cases
 * carry on from a rewrite already delivered, and the last case checks how text translation shares
 * the session with dictation.
 */
#include "dictation/testsupport/DictationFixture.h"

#include <qcoro/qcorotask.h>

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation;
using namespace orvelle::dictation::fakes;
namespace O = TrailingReplaceOutcomes;

namespace {

class Rewrite : public DictationFixture {
public:
    // Dictates a text, then optimises it with nothing selected, answering `rewrite`.
    void optimiseLastDictation(const QString& rewrite) {
        dictate(QStringLiteral("this are my words"));
        // A failed ASSERT returns from this helper only, so the calling test still runs its own
        // checks afterwards.
        ASSERT_TRUE(controller->optimiseSelection());
        // Lets pending work run, so that the utterance is under way before release() ends it.
        fakes::pump();
        release();
        send(FinalTranscript(rewrite, LanguageTag(QStringLiteral("en"))));
    }
};

TEST_F(Rewrite, TheLastDictationIsReplacedAtTheCaret) {
    optimiseLastDictation(QStringLiteral("these are my words"));
    ASSERT_EQ(desktop->replacements.size(), 1u);
    EXPECT_EQ(desktop->replacements[0].first, QStringLiteral("this are my words"));
    EXPECT_EQ(desktop->replacements[0].second, QStringLiteral("these are my words"));
    EXPECT_EQ(gateway->transcriber().config.mode, UtteranceMode::optimise);
    // With nothing selected, the dictated text is sent as the selection and is also what the
    // replacement removes.
    EXPECT_EQ(gateway->transcriber().config.selection, QStringLiteral("this are my words"));
    EXPECT_EQ(controller->textAtCaret(), QStringLiteral("these are my words"));
    EXPECT_TRUE(controller->canUndoRewrite());
    EXPECT_EQ(controller->rewritten(), QStringLiteral("these are my words"));
    // Index 0 is the dictation's own row and index 1 the optimised one, which the undo below
    // removes by its id.
    ASSERT_EQ(app->history->saved.size(), 2u);
    EXPECT_EQ(app->history->saved[1].kind, HistoryRecord::Kind::optimised);
    const auto done = app->eventsOf<TelemetryEvents::OptimisationCompleted>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].delivered, RewriteDelivery::replaced);
    EXPECT_EQ(done[0].input, InputSource::dictation);
    EXPECT_TRUE(done[0].dictationID);
    // The optimisation is reported under the id of the dictation it rewrites, not under a new one.
    EXPECT_EQ(done[0].dictationID, app->eventsOf<TelemetryEvents::DictationStarted>()[0].dictationID);
    EXPECT_EQ(controller->mode(), UtteranceMode::dictate);  // reset after the utterance
    EXPECT_FALSE(controller->isDelivering());

    // Undo puts the original back and removes the row once it was written.
    ASSERT_TRUE(controller->undoRewrite());
    // Index 1 is the undo's replacement: the first pair with its two sides swapped.
    EXPECT_EQ(desktop->replacements[1].first, QStringLiteral("these are my words"));
    EXPECT_EQ(desktop->replacements[1].second, QStringLiteral("this are my words"));
    EXPECT_EQ(app->history->removed, std::vector<QUuid>{app->history->saved[1].id});
    EXPECT_EQ(app->eventsOf<TelemetryEvents::UndoPerformed>().size(), 1u);
    EXPECT_FALSE(controller->canUndoRewrite());
}

// Each case scripts one way a replacement can end without the rewrite newly placed, and checks the
// message, the history and that nothing can be undone.
TEST_F(Rewrite, PlacementOutcomes) {
    struct Case {
        TrailingReplaceOutcome outcome;
        QString text;
        bool rowWritten;
    };
    const std::vector<Case> cases = {
        {O::Refused{TrailingReplaceRefusal::keysRefused},
         QStringLiteral("Couldn't rewrite here. Select the text and try again."), false},
        {O::Restored{}, QStringLiteral("Couldn't rewrite here. Your text is unchanged."), false},
        {O::Lost{}, QStringLiteral("Your text couldn't be retrieved. Press Ctrl + Z in the textbox to get it back"),
         false},
        {O::Unchanged{}, QStringLiteral("Nothing to change. It already reads that way."), false},
    };
    for (const auto& c : cases) {
        // The cases share one controller and its fakes, so rows and events of the case before must
        // go, or the count of one row would not hold.
        app->history->saved.clear();
        app->events.clear();
        desktop->outcomes = {c.outcome};
        optimiseLastDictation(QStringLiteral("rewritten words"));
        EXPECT_EQ(failedText(), c.text);
        EXPECT_EQ(app->history->saved.size(), 1u);  // only the dictation's row
        EXPECT_FALSE(controller->canUndoRewrite());
        // Both sides must agree: a completion event is missing exactly when the outcome is not
        // Unchanged. For Refused both are true; for Unchanged both are false.
        EXPECT_TRUE(app->eventsOf<TelemetryEvents::OptimisationCompleted>().empty() ==
                    !std::holds_alternative<O::Unchanged>(c.outcome));
    }
}

TEST_F(Rewrite, AMovedCaretDisruptsThePlacement) {
    dictate(QStringLiteral("my words here"));
    controller->optimiseSelection();
    fakes::pump();
    release();
    // Changed after the utterance began, so the front process no longer matches the one stored
    // with the text. The check fails before any replacement is requested.
    desktop->pid = 999;  // another application is in front
    send(FinalTranscript(QStringLiteral("better words"), LanguageTag(QStringLiteral("en"))));
    EXPECT_EQ(failedText(), QStringLiteral("Text optimization was disrupted."));
    EXPECT_TRUE(desktop->replacements.empty());
    const auto failed = app->eventsOf<TelemetryEvents::DictationFailed>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].error, DictationErrorCode::rewriteNotPlaced);
}

// Types over a selection three times: with typing failing outright, stopping part-way, and
// working. Only the last may add a history row.
TEST_F(Rewrite, ASelectionIsTypedOverAndAFailedTypingIsNotRecordedAsReplaced) {
    // Nothing was dictated here, so the selection cannot match text at the caret and is treated as
    // typedText with no dictation id.
    desktop->selected = QStringLiteral("someone else's text");
    ASSERT_TRUE(controller->optimiseSelection());
    fakes::pump();
    EXPECT_EQ(controller->rewriteInput(), InputSource::typedText);
    EXPECT_FALSE(controller->rewriteDictationID());
    release();
    desktop->typingWorks = false;
    send(FinalTranscript(QStringLiteral("a better text"), LanguageTag(QStringLiteral("en"))));
    // No part was typed, so the clipboard holds the whole rewrite.
    EXPECT_EQ(desktop->clipboard, QStringLiteral("a better text"));
    EXPECT_EQ(failedText(), QStringLiteral("Couldn't rewrite here. The rewrite is on the clipboard: press Ctrl + V to paste."));
    EXPECT_TRUE(app->history->saved.empty());
    EXPECT_TRUE(app->eventsOf<TelemetryEvents::OptimisationCompleted>().empty());

    // Typing that stopped part-way: the rest is what the user pastes.
    desktop->typingStopsAfter = 2;
    controller->optimiseSelection();
    fakes::pump();
    release();
    send(FinalTranscript(QStringLiteral("a better text"), LanguageTag(QStringLiteral("en"))));
    EXPECT_EQ(desktop->typed.back(), QStringLiteral("a "));
    EXPECT_EQ(desktop->clipboard, QStringLiteral("better text"));
    EXPECT_EQ(failedText(), QStringLiteral("Couldn't rewrite here. The rewrite is on the clipboard: press Ctrl + V to paste."));
    EXPECT_TRUE(app->history->saved.empty());

    desktop->typingWorks = true;
    controller->optimiseSelection();
    fakes::pump();
    release();
    send(FinalTranscript(QStringLiteral("a better text"), LanguageTag(QStringLiteral("en"))));
    EXPECT_EQ(desktop->typed.back(), QStringLiteral("a better text"));
    // This is the first row in the history, which shows that neither failed attempt left one.
    EXPECT_EQ(app->history->saved.size(), 1u);
}

TEST_F(Rewrite, NothingToRewriteAndBusyControllersChangeNothing) {
    // With no selection, no dictation and no lesson text there is no candidate at all.
    EXPECT_FALSE(controller->optimiseSelection());
    EXPECT_EQ(failedText(), QStringLiteral("Select the text you want to change"));

    start();
    // Calls beginOptimise() directly, as the highlight callback does when its copy arrives after
    // another utterance has begun. The busy check comes before any assignment, so mode, selection
    // and the click flag keep their values.
    EXPECT_FALSE(controller->beginOptimise(QStringLiteral("a copied highlight")));
    EXPECT_EQ(controller->mode(), UtteranceMode::dictate);
    EXPECT_FALSE(controller->selection());
    EXPECT_FALSE(controller->isClickStarted());
}

TEST_F(Rewrite, TheOnlineEditorsHighlightIsCopiedFirst) {
    // No ordinary selection is set, and that is what leads optimiseSelection() to copy the
    // highlight.
    desktop->onlineEditor = true;
    desktop->highlight = QStringLiteral("highlighted words");
    EXPECT_TRUE(controller->optimiseSelection());
    fakes::pump();
    EXPECT_EQ(controller->phase(), DictationPhase::listening());
    EXPECT_EQ(controller->selection(), QStringLiteral("highlighted words"));
}

TEST_F(Rewrite, UndoThatLostTheTextKeepsTheRecordAndTheOriginal) {
    optimiseLastDictation(QStringLiteral("these are my words"));
    // Scripted only after the rewrite has landed, so it is the undo that loses the text.
    desktop->outcomes = {O::Lost{}};
    ASSERT_TRUE(controller->undoRewrite());
    // The original is on the clipboard, ready to be pasted back by hand.
    EXPECT_EQ(desktop->clipboard, QStringLiteral("this are my words"));
    // finishUndo() is not reached, so the row stays, no undo is tracked and rewritten() keeps its
    // value.
    EXPECT_TRUE(app->history->removed.empty());
    EXPECT_TRUE(app->eventsOf<TelemetryEvents::UndoPerformed>().empty());
    EXPECT_EQ(controller->rewritten(), QStringLiteral("these are my words"));
    EXPECT_EQ(failedText(),
              QStringLiteral("Your text couldn't be retrieved. Press Ctrl + Z in the textbox to get it back"));
}

TEST_F(Rewrite, UndoNeedsTheRewriteAtTheCaret) {
    optimiseLastDictation(QStringLiteral("these are my words"));
    // The rewrite stops counting as the text at the caret after a click. The process id is absent
    // because only activations carry one.
    desktop->caretHandler(CaretEvent::click, std::nullopt);
    EXPECT_FALSE(controller->undoRewrite());
    EXPECT_EQ(failedText(), QStringLiteral("Cursor moved. Press Ctrl + Z in the textbox"));
}

// Covers the undo that comes before the save has ended: the removal has to queue and then run when
// the result arrives.
TEST_F(Rewrite, UndoWaitsForTheRowToBeSaved) {
    // With onboarding incomplete the rewrite is only shown and not typed into a field, so the
    // lesson text is the input and undo needs no replacement.
    defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), false);
    app->history->holdSaves = true;
    controller->setLessonText(QStringLiteral("lesson text"));
    ASSERT_TRUE(controller->optimiseSelection());
    fakes::pump();
    release();
    send(FinalTranscript(QStringLiteral("better lesson"), LanguageTag(QStringLiteral("en"))));
    EXPECT_EQ(app->eventsOf<TelemetryEvents::OptimisationCompleted>()[0].delivered, RewriteDelivery::shownOnly);
    ASSERT_TRUE(controller->undoRewrite());  // in the window: put back at once
    EXPECT_TRUE(app->history->removed.empty());
    // An absent error means the save worked, so the queued removal now runs, once.
    for (auto& done : app->history->held) done(std::nullopt);
    EXPECT_EQ(app->history->removed.size(), 1u);
}

TEST_F(Rewrite, TranslateTextNeverCompetesWithADictation) {
    auto run = [this] {
        std::optional<std::variant<QString, TransportError>> result;
        auto task = controller->translateText(QStringLiteral("hola"), QStringLiteral("en"), {});
        // The continuation writes into a local by reference, so the task has to finish within
        // pump(), before the lambda returns.
        task.then([&result](std::variant<QString, TransportError> r) { result = r; });
        fakes::pump();
        return result;
    };
    auto r = run();
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<QString>(*r), QStringLiteral("translated"));
    EXPECT_FALSE(controller->hasSession());  // dropped while idle

    // A failed phase passes the busy check, which looks only at listening and transcribing, but
    // does not count as idle afterwards.
    controller->setPhase(DictationPhase::failed(QStringLiteral("x")));
    r = run();
    EXPECT_TRUE(controller->hasSession());  // not idle: kept

    controller->setPhase(DictationPhase::idle());
    // An utterance is now running, so the call is declined and resolves to connectionFailed
    // instead of waiting for its turn.
    start();
    r = run();
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<TransportError>(*r), TransportError::connectionFailed());
}

}  // namespace
