/*
 * Turns the events of a transcription stream into visible results: a preview, typed or copied
 * text, a history row, telemetry and the phase the utterance ends in. startStream gives each
 * stream a number, and events whose number is not streamUtterance_ are dropped. A final passes
 * through handleFinal to deliver or placeRewrite and then to completionTail, while an error goes
 * to handleTransportError. Probing, typing and history saves answer later, possibly after the
 * object is gone, so they guard themselves with QPointer. Two timers cover a stream that stays
 * quiet.
 */
#include "dictation/Dictation.h"

#include "core/APIErrorLog.h"
#include "core/Coroutine.h"
#include "dictation/DictationLog.h"
#include "core/Text.h"
#include "core/TypedText.h"
#include "core/UserDefaults.h"
#include "dictation/WordCount.h"
#include "input/desktop/Workspace.h"
#include "services/TransportErrorText.h"

#include <cmath>

namespace orvelle::dictation {

namespace {
const QString kCantReach = QStringLiteral("Can't reach Orvelle right now. Try again in a moment.");
}  // namespace

// --- the stream task --------------------------------------------------------------------------------

void Dictation::startStream(std::shared_ptr<TranscriptionStreaming> transcriber, TranscriptionConfig config) {
    // Has to come before the new number is stored, because cancelling sets streamUtterance_ to 0,
    // and the new stream's events would then be dropped.
    cancelStreamTask();
    const quint64 utterance = ++utteranceSerial_;
    streamUtterance_ = utterance;
    auto stream = transcriber->stream(config);
    streamTask_ = stream;
    QPointer<Dictation> self(this);
    // Each event is handled one turn of the loop after it arrives, in order. The session publishes a
    // closure before the frame that caused it reaches the transcriber, and its state reaches this thread
    // in one step: waiting a turn lets that closure act first (its sentence is shown and the stream is
    // cancelled), even when the event arrived in a delivery that was already on its way.
    auto later = [self](std::function<void()> fn) {
        QMetaObject::invokeMethod(
            self.data(), [self, fn = std::move(fn)] {
                if (self) fn();
            },
            Qt::QueuedConnection);
    };
    // The transcriber lives as long as its stream delivers.
    stream->consume(
        this,
        [self, utterance, transcriber, later](TranscriptEvent event) {
            later([self, utterance, event] { self->handleTranscriptEvent(utterance, event); });
        },
        [self, utterance, later] {
            later([self, utterance] { self->transcriptStreamEnded(utterance); });
        });
}

void Dictation::cancelStreamTask() {
    if (!streamTask_) return;
    // The member is emptied before cancel() runs, so code reached from cancel() already finds no
    // task and cannot cancel twice.
    std::exchange(streamTask_, nullptr)->cancel();
    // Events already queued keep the old number, so they fail the comparison when their turn
    // comes.
    streamUtterance_ = 0;
    answerWatchdog_.cancel();
    cancelSlowAnswer();
}

void Dictation::handleTranscriptEvent(quint64 utterance, const TranscriptEvent& event) {
    // Events of an earlier utterance never act on the one that runs now.
    if (utterance != streamUtterance_) return;
    if (const auto* partial = std::get_if<PartialTranscript>(&event)) {
        setPreview(partial->text);
    } else if (const auto* final = std::get_if<FinalTranscript>(&event)) {
        handleFinal(*final);
    } else {
        handleTransportError(std::get<TransportError>(event));
    }
}

void Dictation::transcriptStreamEnded(quint64 utterance) {
    if (utterance != streamUtterance_) return;
    streamTask_.reset();
    streamUtterance_ = 0;
    // Still transcribing means that neither a final nor an error closed the utterance, so it goes
    // back to idle without a message. A failed phase is left alone and its text stays visible.
    if (phase_.is(DictationPhase::Kind::transcribing)) {
        resetUtterance();
        setPhase(DictationPhase::idle());
    }
    answerWatchdog_.cancel();
    cancelSlowAnswer();
}

void Dictation::handleFinal(const FinalTranscript& final) {
    setPreview({});
    const QString result = text::trimmed(final.text);
    if (result.isEmpty()) {
        ports_.app->clearLiveTranslation();
        const bool optimise = mode_ == UtteranceMode::optimise;
        if (!optimise) {
            QString text;
            // A waiting notice wins over the two general texts and is cleared here, or the next
            // delivery would show it again.
            if (noticeAfterDelivery_) {
                text = *noticeAfterDelivery_;
                setNoticeAfterDelivery(std::nullopt);
            } else if (utteranceWasSilent_) {
                text = QStringLiteral("No sound reached your microphone");
            } else {
                text = QStringLiteral("Didn't catch that, try again");
            }
            setPhase(DictationPhase::failed(text));
        }
        const DictationErrorCode code = optimise              ? DictationErrorCode::emptyRewrite
                                        : utteranceWasSilent_ ? DictationErrorCode::noAudio
                                                              : DictationErrorCode::noSpeech;
        ports_.app->track(TelemetryEvent::dictationFailed(
            optimise ? FailureType::optimisation : FailureType::speech, context(), code,
            roundedTenths(secondsSince(speechStartedAt_, speechEndedAt_)),
            optimise ? rewriteDictationID_ : currentDictationID_));
        ORV_LOG(dictation) << "final arrived empty — " << byteCount_
                           << " bytes were sent, silent=" << (utteranceWasSilent_ ? "true" : "false");
        // A dictation does not go through completionTail here, as that would replace the failed
        // phase set above with idle or with the microphone warning.
        if (!optimise) {
            cancelSlowAnswer();
            setLastDictationEnded(clock_.wallNow());
            if (onDictationEnded) onDictationEnded();
            release();
            return;
        }
        completionTail();
        return;
    }

    if (mode_ == UtteranceMode::optimise) {
        ORV_LOG(dictation) << "rewrite returned " << text::characterCount(result) << " characters";
        setReplacedText(selection_);
        setInsertedRewrite(result);
        setRewritten(result);
        // Filled in now, so the history row names the application in front when the answer came,
        // even if another one is in front when recordOptimisation runs.
        OptimisationReport report{rewriteDictationID_, rewriteInput_, ports_.desktop->frontmostName()};
        if (insertsNow()) {
            auto overwrites = std::exchange(rewriteOverwrites_, std::nullopt);
            ++deliveries_;
            setIsDelivering(true);
            placeRewrite(result, overwrites, selection_.value_or(QString()), report);
        } else {
            recordOptimisation(result, RewriteDelivery::shownOnly, report);
        }
        completionTail();
        return;
    }

    setReplacedText(std::nullopt);
    setInsertedRewrite(std::nullopt);
    rewriteOverwrites_.reset();
    optimisedRow_.reset();
    QStringList transcripts = transcripts_;
    transcripts.prepend(result);
    setTranscripts(std::move(transcripts));
    lastTranscriptDictationID_ = currentDictationID_;
    // Started before delivery and given the text without direction marks, so the save is under way
    // with the plain words whether or not typing works later.
    writeDictationHistory(result, final, ports_.desktop->frontmostName());
    if (ports_.app->liveTranslation()) {
        if (!final.translatedTo) {
            ports_.app->clearLandedTranslation();
            ports_.app->clearLiveTranslation();
            ORV_LOG(dictation) << "translation fell back — typed as spoken";
        } else {
            ports_.app->landLiveTranslation();
        }
    }
    // May return before anything is typed, since the insertion is a coroutine; completionTail
    // below can therefore set the closing phase while the text is still on its way.
    deliver(result);
    // One notice fits in the member, so an earlier one is kept. This has to precede
    // completionTail, which shows the notice and empties it.
    if (final.cleanupFailed && !noticeAfterDelivery_) {
        setNoticeAfterDelivery(QStringLiteral("Clean-up didn’t work. Use ✦ Optimize to clean-up."));
        ORV_LOG(dictation) << "clean-up failed on the gateway — raw transcript delivered";
    }
    // Offers a definite language once onboarding is done and the text has at least four words.
    // Words are split at plain spaces: "one two three" gives 3 and no offer, "one two three four"
    // gives 4, and a text without spaces counts as one word however long it is.
    const QString language = final.language.rawValue;
    if (language != QStringLiteral("und") && language != QStringLiteral("other") && onboardingComplete() &&
        result.split(QChar(u' '), Qt::SkipEmptyParts).size() >= 4) {
        ports_.app->offerLanguage(language);
    }
    completionTail();
}

// Closes an utterance whose answer has been dealt with. A waiting notice comes before the
// microphone warning, and idle is chosen when there is neither.
void Dictation::completionTail() {
    setLastDictationEnded(clock_.wallNow());
    if (onDictationEnded) onDictationEnded();
    cancelSlowAnswer();
    if (noticeAfterDelivery_) {
        const QString notice = *noticeAfterDelivery_;
        setNoticeAfterDelivery(std::nullopt);
        setPhase(DictationPhase::failed(notice));
    } else if (revivals_ >= 2) {
        ORV_LOG(dictation) << "MIC: delivered after " << revivals_
                           << " repair(s) — warning the user the microphone is dropping out";
        setPhase(DictationPhase::failed(QStringLiteral("Your microphone kept cutting out — some words may be missing")));
    } else {
        setPhase(DictationPhase::idle());
    }
    release();
}

void Dictation::release() {
    resetUtterance();
    dropSession();
}

void Dictation::handleTransportError(const TransportError& error) {
    using K = TransportError::Kind;
    setPreview({});
    QString text;
    const bool network = ports_.app->networkAvailable();
    switch (error.kind()) {
    case K::badRequest: text = QStringLiteral("Something went wrong at our end. That dictation was lost."); break;
    case K::connectionFailed: text = network ? QStringLiteral("Lost connection. Try again.") : offlineSentence; break;
    // Three outcomes: no network gives the offline sentence, a network with the app marked offline
    // starts a recheck and says to try again, and otherwise the error's own message is shown.
    case K::tokenExpired:
        if (!network) {
            text = offlineSentence;
        } else if (ports_.app->isOffline()) {
            ports_.app->recheckIfOffline();
            text = kCantReach;
        } else {
            text = services::userMessage(error);
        }
        break;
    default: text = services::userMessage(error); break;
    }
    std::optional<DictationErrorCode> code;
    // There is no default, so compilers that warn about unhandled enumerators point out a new
    // kind. A kind that sets nothing leaves code empty, as rateLimited and cancelled do; no
    // failure event is then tracked.
    switch (error.kind()) {
    case K::serverError:
        code = mode_ == UtteranceMode::optimise ? DictationErrorCode::modelError : DictationErrorCode::transcriptionError;
        break;
    case K::rateLimited:
    case K::cancelled: break;
    case K::badRequest:
    case K::tokenExpired: code = DictationErrorCode::other; break;
    case K::connectionFailed:
    case K::serverDraining: code = DictationErrorCode::network; break;
    case K::speechServiceLost:
    case K::overloaded: code = DictationErrorCode::transcriptionError; break;
    }
    reportFailure(text, code);
    APIErrorLog::record(QStringLiteral("Gateway"), QStringLiteral("utterance failed"),
                        describe(error) + QStringLiteral(" — ") + services::userMessage(error), clock_.wallNow());
    ORV_LOG_ERROR(dictation) << "dictation failed: " << describe(error);
    // Capture stops, but the stream is not cancelled here; transcriptStreamEnded clears it when it
    // ends.
    teardownCapture(false);
}

// --- delivery ---------------------------------------------------------------------------------------

void Dictation::deliver(const QString& text) {
    if (!insertsNow()) {
        recordCompletion(text, Delivery::inApp);
        return;
    }
    // Counts deliveries that overlap. It is raised before the coroutine starts, since that may
    // finish within the call and lower it again.
    ++deliveries_;
    setIsDelivering(true);
    // A QCoro::Task starts at once and runs on after its handle is dropped. The marks for
    // right-to-left lines are added here, so history and the transcript list keep the plain text.
    insertionTask(TypedText::wrapRightToLeftLines(text));
}

QCoro::Task<> Dictation::insertionTask(QString wrapped) {
    QPointer<Dictation> self(this);
    auto desktop = ports_.desktop;
    co::Callback<FieldProbe> probeCall([desktop](Done<FieldProbe> done) { desktop->probeTextField(std::move(done)); });
    const FieldProbe probe = co_await probeCall;
    // The object may have been destroyed during the wait, so members are off limits until this
    // check has passed.
    if (!self) co_return;
    switch (probe.kind) {
    case FieldProbe::Kind::noField: copyToClipboard(wrapped, 0, probe.reason); break;
    case FieldProbe::Kind::cannotTell:
        ORV_LOG(dictation) << "delivery — could not tell if there is a field (" << probe.reason << "); typing as before";
        // An unclear probe is treated like a field, since typeFinalText still falls back to the
        // clipboard when typing fails.
        co_await typeFinalText(wrapped);
        break;
    case FieldProbe::Kind::field: co_await typeFinalText(wrapped); break;
    }
    // With two deliveries running, the first to end goes from 2 to 1 and isDelivering stays true;
    // the second reaches 0 and clears it.
    if (self) setIsDelivering(--deliveries_ > 0);
}

// Puts on the clipboard what has not been typed yet. typedUnits is an offset in UTF-16 units, as
// QString counts them: "hello world" with 6 typed leaves "world", and 0 leaves the whole text.
void Dictation::copyToClipboard(const QString& text, qsizetype typedUnits, const QString& reason) {
    ports_.desktop->setClipboardText(text.mid(typedUnits));
    recordCompletion(text, Delivery::clipboard);
    setTextAtCaret(std::nullopt);
    ORV_LOG(dictation) << "delivery — no text field (" << reason << "); copied to the clipboard";
    if (onCopiedToClipboard) onCopiedToClipboard(ports_.desktop->frontmostIsTerminal());
}

QCoro::Task<TypingOutcome> Dictation::typeText(QString text) {
    auto desktop = ports_.desktop;
    co::Callback<TypingOutcome> call(
        [desktop, text](Done<TypingOutcome> done) { desktop->insertText(text, std::move(done)); });
    const TypingOutcome typed = co_await call;
    co_return typed;
}

QCoro::Task<> Dictation::typeFinalText(QString text) {
    QPointer<Dictation> self(this);
    const TypingOutcome typed = co_await typeText(text);
    if (!self) co_return;
    if (typed.complete) {
        recordCompletion(text, Delivery::typed);
        textAtCaretApp_ = ports_.desktop->frontmostPid();
        setTextAtCaret(text);
        textAtCaretDictationID_ = currentDictationID_;
        if (onTextLanded) onTextLanded(text);
        co_return;
    }
    setTextAtCaret(std::nullopt);
    const QString reason = ports_.desktop->isTrusted() ? QStringLiteral("the application refused the text")
                                                       : QStringLiteral("no Accessibility trust");
    // Typing that stopped part-way left its beginning in place and goes no further: pasting the rest
    // there finishes the text once.
    copyToClipboard(text, typed.units, reason);
    showLateFailure(QStringLiteral("Couldn't type it there. Press ") +
                    input::Workspace::pasteKeys(ports_.desktop->frontmostIsTerminal()) + QStringLiteral(" to paste."));
}

void Dictation::recordCompletion(const QString& text, Delivery delivery) {
    const QDateTime at = clock_.wallNow();
    const double duration = roundedTenths(secondsSince(speechStartedAt_, speechEndedAt_));
    // Milliseconds from the end of speech to now, cut to a whole number: 1.2 s gives about 1200.
    // It stays 0 when no end of speech was noted.
    qint64 latency = 0;
    if (speechEndedAt_) latency = static_cast<qint64>(toSeconds(clock_.now() - *speechEndedAt_) * 1000);
    ports_.app->track(TelemetryEvent::dictationCompleted(context(), currentDictationID_, duration, wordCount(text),
                                                         latency,
                                                         TargetApp::fromWindowClass(ports_.desktop->frontmostWindowClass()),
                                                         delivery, at));
    if (!onboardingComplete()) ports_.app->markTutorialDictationCompleted();
}

HistoryRecord Dictation::newRecord(const QString& userID, HistoryRecord::Kind kind, const QString& response,
                                      std::optional<QString> application) const {
    HistoryRecord record;
    record.id = QUuid::createUuid();
    record.userID = userID;
    record.timestamp = storage::fromUnixSeconds(clock_.wallNow().toMSecsSinceEpoch() / 1000.0);
    record.application = std::move(application);
    record.response = response;
    record.kind = kind;
    return record;
}

void Dictation::writeDictationHistory(const QString& text, const FinalTranscript& final,
                                         std::optional<QString> application) {
    const auto user = ports_.app->signedInUserID();
    if (!user) {
        ORV_LOG(dictation) << "not recording history — no signed-in user";
        return;
    }
    auto store = ports_.app->historyStore(*user);
    if (!store) return;
    HistoryRecord record = newRecord(*user, HistoryRecord::Kind::dictation, text, std::move(application));
    record.translatedTo = final.translatedTo;
    record.original = final.original;
    // "und" is stored as no language, while "other" is kept although handleFinal does not offer
    // it.
    if (final.language.rawValue != QStringLiteral("und")) record.language = final.language;
    saveHistoryRecord(std::move(store), record);
}

// Records a finished rewrite. Every path that saves no row empties optimisedRow_, so it cannot go
// on pointing at the row of an earlier rewrite; the undoable id and the telemetry are set in each
// case.
void Dictation::recordOptimisation(const QString& rewrite, RewriteDelivery delivery,
                                      const OptimisationReport& report) {
    undoableDictationID_ = report.dictationID;
    if (delivery == RewriteDelivery::unchanged) {
        optimisedRow_.reset();
    } else if (const auto user = ports_.app->signedInUserID()) {
        if (auto store = ports_.app->historyStore(*user)) {
            const HistoryRecord record = newRecord(*user, HistoryRecord::Kind::optimised, rewrite, report.application);
            optimisedRow_ = saveHistoryRecord(std::move(store), record);
        } else {
            optimisedRow_.reset();
        }
    } else {
        ORV_LOG(dictation) << "not recording history — no signed-in user";
        optimisedRow_.reset();
    }
    if (!onboardingComplete()) ports_.app->markTutorialOptimisationCompleted();
    ports_.app->track(
        TelemetryEvent::optimisationCompleted(context(), report.dictationID, report.input, wordCount(rewrite), delivery));
}

// Starts the save and returns a handle at once. written stays empty until the store answers, then
// holds true or false, and the functions in waiters at that moment are called once with the
// result.
Dictation::HistoryWrite Dictation::saveHistoryRecord(std::shared_ptr<HistoryPort> store,
                                                           const HistoryRecord& record) {
    HistoryWrite write{record.id, store, std::make_shared<std::optional<bool>>(),
                       std::make_shared<std::vector<std::function<void(bool)>>>()};
    QPointer<Dictation> self(this);
    store->save(record, [self, write](MaybeError error) {
        *write.written = !error.has_value();
        // written is filled first, so a waiter that reads it finds the answer.
        for (auto& waiter : *write.waiters) waiter(!error.has_value());
        write.waiters->clear();
        if (!error || !self) return;
        self->showLateFailure(QStringLiteral("Couldn't save to History"));
        ORV_LOG_ERROR(dictation) << "history not written: " << *error;
    });
    return write;
}

void Dictation::startAnswerWatchdog() {
    QPointer<Dictation> self(this);
    answerWatchdog_ = clock_.after(std::chrono::seconds(60), this, [self] {
        if (!self || !self->phase_.is(DictationPhase::Kind::transcribing)) return;
        ORV_LOG_ERROR(dictation) << "gateway did not answer within the timeout — giving up";
        // The stream and its number are left in place, so a final that comes after the timeout is
        // still accepted until a new stream starts.
        self->reportFailure(QStringLiteral("That took too long. Try again."), DictationErrorCode::timeout);
        APIErrorLog::record(QStringLiteral("Gateway"), QStringLiteral("no answer"),
                            QStringLiteral("The gateway sent no result before the watchdog fired."), self->clock_.wallNow());
    });
}

void Dictation::startSlowAnswerTimer() {
    slowAnswerTimer_.cancel();
    setIsAnswerSlow(false);
    // The old timer and flag are cleared before this return, so a rewrite does not inherit a slow
    // notice from the dictation before it.
    if (mode_ != UtteranceMode::dictate) return;
    QPointer<Dictation> self(this);
    slowAnswerTimer_ = clock_.after(std::chrono::seconds(6), this, [self] {
        if (!self || !self->phase_.is(DictationPhase::Kind::transcribing)) return;
        self->setIsAnswerSlow(true);
        ORV_LOG(dictation) << "answer still outstanding after the slow threshold — saying so";
    });
}

}  // namespace orvelle::dictation
