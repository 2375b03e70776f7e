/*
 * Runs an optimise utterance's text from choosing what to rewrite, through placing the result, to
 * undoing it, and serves text-only translation on the same session. The start decides between a
 * selection, which is typed over, and earlier text, which is replaced before the caret. A
 * replacement that lands records the text, its process and the inserted rewrite, which undo
 * compares before it swaps them back. deliveries_ counts work in flight: undo raises and lowers
 * it, placement only lowers it. Coroutines that use members after a wait check a QPointer first.
 */
#include "dictation/Dictation.h"

#include "core/Coroutine.h"
#include "dictation/DictationLog.h"
#include "core/Text.h"
#include "core/TypedText.h"
#include "core/UserDefaults.h"

namespace orvelle::dictation {

namespace {
QString refusalName(TrailingReplaceRefusal r) {
    switch (r) {
    case TrailingReplaceRefusal::nothingToReplace: return QStringLiteral("nothingToReplace");
    case TrailingReplaceRefusal::typingDidNotLand: return QStringLiteral("typingDidNotLand");
    case TrailingReplaceRefusal::keysRefused: return QStringLiteral("keysRefused");
    }
    return {};
}
// Shared by placement and undo, since either can end with neither text in the field.
const QString kLost = QStringLiteral("Your text couldn't be retrieved. Press Ctrl + Z in the textbox to get it back");
}  // namespace

bool Dictation::optimiseSelection() {
    auto selected = ports_.desktop->readSelectedText();
    // A selection of only whitespace counts as none, so the choice falls through to the online
    // editor's highlight or the earlier text.
    if (selected && text::trimmed(*selected).isEmpty()) selected.reset();
    if (selected) return beginOptimise(selected);
    // The highlight is read by copying and may arrive later, so true here means only that the
    // attempt began; beginOptimise() can still refuse it.
    if (insertsNow() && ports_.desktop->isFocusedInOnlineEditor()) {
        QPointer<Dictation> self(this);
        ports_.desktop->readHighlightByCopying([self](std::optional<QString> copied) {
            if (self) self->beginOptimise(copied);
        });
        return true;
    }
    return beginOptimise(std::nullopt);
}

bool Dictation::beginOptimise(std::optional<QString> selected) {
    // Nothing may change while another utterance runs: its final must stay a dictation.
    if (!phase_.acceptsUtterance()) return false;
    // The text to rewrite when nothing is selected: what stands at the caret while inserting, else
    // the front transcript, else the lesson text.
    std::optional<QString> candidate;
    if (insertsNow()) candidate = textAtCaret_;
    else if (!transcripts_.isEmpty()) candidate = transcripts_.front();
    else candidate = lessonText_;
    std::optional<QString> target;
    if (selected) {
        // A selection leaves nothing before the caret to replace. Without one, the candidate is
        // both the text rewritten and the text overwritten.
        rewriteOverwrites_.reset();
        target = selected;
    } else {
        rewriteOverwrites_ = candidate;
        target = candidate;
    }
    if (!target || target->isEmpty()) {
        setPhase(DictationPhase::failed(QStringLiteral("Select the text you want to change")));
        ORV_LOG_ERROR(dictation) << "optimise refused — nothing to rewrite";
        return false;
    }
    // Selecting exactly the text recorded at the caret still counts as a dictation and keeps its
    // id. Other selected text is typedText and belongs to no dictation.
    const bool own = !selected || (textAtCaret_ && text::equal(*selected, *textAtCaret_));
    if (own) {
        rewriteInput_ = InputSource::dictation;
        rewriteDictationID_ = insertsNow() ? textAtCaretDictationID_ : lastTranscriptDictationID_;
    } else {
        rewriteInput_ = InputSource::typedText;
        rewriteDictationID_.reset();
    }
    // Set before begin(), so that the utterance starts out as an optimise one with its selection.
    mode_ = UtteranceMode::optimise;
    selection_ = target;
    setIsClickStarted(true);
    begin();
    return true;
}

// Turns the port's callback into something to await; it resumes when done is called, whether that
// is before replaceTrailing() returns or later. The texts are taken by value because the coroutine
// can outlive the caller's variables.
QCoro::Task<TrailingReplaceOutcome> Dictation::runTrailingReplace(QString old, QString replacement,
                                                                     std::optional<qint64> pid) {
    auto desktop = ports_.desktop;
    co::Callback<TrailingReplaceOutcome> call([desktop, old, replacement, pid](Done<TrailingReplaceOutcome> done) {
        desktop->replaceTrailing(old, replacement, pid, std::move(done));
    });
    TrailingReplaceOutcome outcome = co_await call;
    co_return outcome;
}

// With no overwrites the rewrite is typed over the selection; otherwise it replaces the text
// before the caret. deliveries_ must already count this placement, since it is only lowered here.
QCoro::Task<> Dictation::placeRewrite(QString rewrite, std::optional<QString> overwrites, QString original,
                                         OptimisationReport report) {
    QPointer<Dictation> self(this);
    // Another delivery may still run: a count of 2 drops to 1 and isDelivering stays set.
    auto finished = [self] {
        if (self) self->setIsDelivering(--self->deliveries_ > 0);
    };
    if (!overwrites || overwrites->isEmpty()) {
        co_await typeRewriteOverSelection(rewrite, report);
        finished();
        co_return;
    }
    const auto pid = ports_.desktop->frontmostPid();
    // The text must still be at the caret, equal what was rewritten, and be in the same process.
    // With text recorded for process 12 and process 999 in front, a replacement would act on
    // another field, so none is tried.
    if (!textAtCaret_ || !text::equal(*textAtCaret_, *overwrites) || pid != textAtCaretApp_) {
        rewriteNotPlaced(QStringLiteral("Text optimization was disrupted."), QStringLiteral("cursor moved"),
                         report.dictationID);
        finished();
        co_return;
    }
    // The wrapped form is what goes into the field; recordOptimisation() gets the plain rewrite.
    const QString wrapped = TypedText::wrapRightToLeftLines(rewrite);
    const QString old = *overwrites;
    const auto app = textAtCaretApp_;
    const TrailingReplaceOutcome outcome = co_await runTrailingReplace(old, wrapped, app);
    // The controller may be gone after the wait, and then there is no delivery count left to
    // lower.
    if (!self) co_return;
    namespace O = TrailingReplaceOutcomes;
    if (const auto* replaced = std::get_if<O::Replaced>(&outcome)) {
        // Both texts come from what the replacement reports, not from wrapped, because
        // undoRewrite() requires them to be equal and replaces exactly that text.
        textAtCaretApp_ = ports_.desktop->frontmostPid();
        setTextAtCaret(replaced->text);
        setInsertedRewrite(replaced->text);
        ORV_LOG(dictation) << "rewrite replaced " << text::characterCount(old) << " characters with "
                           << text::characterCount(replaced->text)
                           << ", verified=" << (replaced->verified ? "true" : "false");
        recordOptimisation(rewrite, RewriteDelivery::replaced, report);
    } else if (const auto* refused = std::get_if<O::Refused>(&outcome)) {
        rewriteNotPlaced(QStringLiteral("Couldn't rewrite here. Select the text and try again."),
                         refusalName(refused->refusal), report.dictationID);
    } else if (std::holds_alternative<O::Unchanged>(outcome)) {
        // There is no change to undo, so the undo texts go. The optimisation is still recorded,
        // with delivery unchanged, although the notice is shown as a late failure.
        setReplacedText(std::nullopt);
        setInsertedRewrite(std::nullopt);
        ORV_LOG(dictation) << "rewrite returned the text unchanged — nothing typed";
        showLateFailure(QStringLiteral("Nothing to change. It already reads that way."));
        recordOptimisation(rewrite, RewriteDelivery::unchanged, report);
    } else if (std::holds_alternative<O::Restored>(outcome)) {
        // The old text is back before the caret, so it is recorded there again, under the process
        // now in front.
        textAtCaretApp_ = ports_.desktop->frontmostPid();
        setTextAtCaret(original);
        rewriteNotPlaced(QStringLiteral("Couldn't rewrite here. Your text is unchanged."), QStringLiteral("restored"),
                         report.dictationID);
    } else {
        // With nothing recorded at the caret, a later attempt cannot overwrite text that may not
        // be there.
        setTextAtCaret(std::nullopt);
        rewriteNotPlaced(kLost, QStringLiteral("lost"), report.dictationID);
    }
    finished();
}

// Relies on a field replacing its selection with what is typed. The delivery count is left to
// placeRewrite(), which lowers it after this ends.
QCoro::Task<> Dictation::typeRewriteOverSelection(QString rewrite, OptimisationReport report) {
    QPointer<Dictation> self(this);
    const QString wrapped = TypedText::wrapRightToLeftLines(rewrite);
    const TypingOutcome typed = co_await typeText(wrapped);
    if (!self) co_return;
    if (typed.complete) {
        textAtCaretApp_ = ports_.desktop->frontmostPid();
        setTextAtCaret(wrapped);
        recordOptimisation(rewrite, RewriteDelivery::replaced, report);
        co_return;
    }
    // Not all of it was typed: the rewrite is not recorded as placed. What was typed stays and typing
    // goes no further, so the clipboard gets the rest, which pasted there finishes the rewrite once.
    setTextAtCaret(std::nullopt);
    // units is an offset into the wrapped text, so the rest must be cut from that and not from
    // rewrite. After 2 units of "a better text" the clipboard gets "better text"; after 0 it gets
    // everything.
    ports_.desktop->setClipboardText(wrapped.mid(typed.units));
    rewriteNotPlaced(QStringLiteral("Couldn't rewrite here. The rewrite is on the clipboard: press Ctrl + V to paste."),
                     QStringLiteral("typing failed"), report.dictationID);
}

// Common end of a placement that failed. Clearing the replaced text makes undoRewrite() return
// false, and dropping the row keeps a later undo from removing it. The text is for the user; the
// reason goes to the log only.
void Dictation::rewriteNotPlaced(const QString& text, const QString& reason, std::optional<QUuid> dictationID) {
    setReplacedText(std::nullopt);
    setInsertedRewrite(std::nullopt);
    setRewritten(std::nullopt);
    optimisedRow_.reset();
    ORV_LOG_ERROR(dictation) << "rewrite not placed (" << reason << "): " << text;
    showLateFailure(text);
    ports_.app->track(TelemetryEvent::dictationFailed(FailureType::optimisation, context(),
                                                      DictationErrorCode::rewriteNotPlaced, 0, dictationID));
}

// While inserting, the original is swapped back in the field and true means only that this began.
// Otherwise there is no field to change, and the undo is complete on return.
bool Dictation::undoRewrite() {
    if (!replacedText_) return false;
    if (insertsNow()) {
        // After a click, for example, the rewrite no longer counts as being at the caret, and
        // replacing there could hit other text.
        if (insertedRewrite_ && textAtCaret_ && text::equal(*insertedRewrite_, *textAtCaret_)) {
            // Raised before the call because the port may answer at once, in which case
            // undoReplacement() lowers the count before it returns.
            ++deliveries_;
            setIsDelivering(true);
            undoReplacement(*insertedRewrite_, *replacedText_, textAtCaretApp_);
            return true;
        }
        setPhase(DictationPhase::failed(QStringLiteral("Cursor moved. Press Ctrl + Z in the textbox")));
        ORV_LOG_ERROR(dictation) << "undo refused — the cursor moved since the rewrite";
        return false;
    }
    finishUndo();
    return true;
}

// Replaced and unchanged both leave the original in the field, so both finish the undo. The other
// outcomes keep the row and the undo texts, and every outcome lowers the delivery count.
QCoro::Task<> Dictation::undoReplacement(QString inserted, QString original, std::optional<qint64> pid) {
    QPointer<Dictation> self(this);
    const TrailingReplaceOutcome outcome = co_await runTrailingReplace(inserted, original, pid);
    if (!self) co_return;
    namespace O = TrailingReplaceOutcomes;
    if (const auto* replaced = std::get_if<O::Replaced>(&outcome)) {
        textAtCaretApp_ = ports_.desktop->frontmostPid();
        setTextAtCaret(replaced->text);
        finishUndo();
    } else if (std::holds_alternative<O::Unchanged>(outcome)) {
        textAtCaretApp_ = ports_.desktop->frontmostPid();
        setTextAtCaret(original);
        finishUndo();
    } else if (const auto* refused = std::get_if<O::Refused>(&outcome)) {
        showLateFailure(QStringLiteral("Couldn't undo. Press Ctrl + Z in the textbox"));
        ORV_LOG_ERROR(dictation) << "undo refused — " << refusalName(refused->refusal);
    } else if (std::holds_alternative<O::Restored>(outcome)) {
        // The rewrite is in the field again and the recorded texts are untouched, so undo can be
        // tried once more.
        showLateFailure(QStringLiteral("Text optimization failed. Try again"));
        ORV_LOG_ERROR(dictation) << "undo did not land — the rewrite was put back";
    } else {
        // Neither text is in the field: the history row and the texts stay, and the original goes to the
        // clipboard so that it can be pasted back.
        setTextAtCaret(std::nullopt);
        ports_.desktop->setClipboardText(original);
        showLateFailure(kLost);
        ORV_LOG_ERROR(dictation) << "undo lost the text — neither the original nor the rewrite is in front of the cursor";
    }
    setIsDelivering(--deliveries_ > 0);
}

void Dictation::finishUndo() {
    setReplacedText(std::nullopt);
    setInsertedRewrite(std::nullopt);
    setRewritten(std::nullopt);
    // The exchange empties optimisedRow_ before the removal starts, so one row is not removed
    // twice.
    if (optimisedRow_) removeOptimisedRow(*std::exchange(optimisedRow_, std::nullopt));
    // The event needs the dictation id, so the reset has to come after it.
    ports_.app->track(TelemetryEvent::undoPerformed(UndoSource::notch, UndoTarget::optimisation, undoableDictationID_));
    undoableDictationID_.reset();
}

// A row can be removed only once its save has ended. While written is empty the removal waits in
// waiters and later gets the save's result; a save that failed leaves nothing to remove.
void Dictation::removeOptimisedRow(HistoryWrite write) {
    auto remove = [write](bool saved) {
        if (!saved) return;
        write.store->remove(write.id, [](MaybeError error) {
            if (error) ORV_LOG_ERROR(dictation) << "undone rewrite left in history: " << *error;
        });
    };
    // has_value() says that the save ended, not that it worked; the inner value, passed to remove,
    // tells which.
    if (write.written->has_value()) remove(**write.written);
    else write.waiters->push_back(remove);
}

QCoro::Task<std::variant<QString, TransportError>> Dictation::translateText(QString text, QString target,
                                                                             QMap<QString, QString> styles) {
    // A running utterance has priority, so the request is declined before the session is touched.
    if (phase_.is(DictationPhase::Kind::listening) || phase_.is(DictationPhase::Kind::transcribing))
        co_return TransportError::connectionFailed();
    makeGatewaySession();
    // No session can be made when no gateway address can be formed.
    if (!session_) co_return TransportError::connectionFailed();
    QPointer<Dictation> self(this);
    auto gateway = ports_.gateway;
    // The request holds its own reference, so the session lasts even if the controller drops its
    // own during the wait.
    auto session = session_;
    const auto app = frontmostNameForTarget();
    co::Callback<std::variant<QString, TransportError>> call(
        [gateway, session, text, target, styles, app](Done<std::variant<QString, TransportError>> done) {
            gateway->requestText(session, text, target, styles, app, std::chrono::seconds(20), std::move(done));
        });
    std::variant<QString, TransportError> result = co_await call;
    if (!self) co_return TransportError::connectionFailed();
    // The phase is read again because a dictation may have started on this session during the
    // wait. Dropping it then would cut that off, so only an idle controller does so.
    if (phase_.is(DictationPhase::Kind::idle)) dropSession();
    co_return result;
}

}  // namespace orvelle::dictation
