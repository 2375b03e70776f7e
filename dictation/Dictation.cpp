/*
 * Drives an utterance through its phases: begin() passes the refusals, picks a microphone, opens
 * the gateway session and starts the transcript stream, and endUtterance() switches to
 * transcribing and closes the capture while timers guard the wait for an answer. Engine, session
 * and state observer sit in members that are emptied before the object is stopped, so that a later
 * begin() makes new ones. Failures with a message go through reportFailure(), which clears the
 * utterance before it publishes the failed phase. Setters compare before they emit, and those
 * behind the undo and text flags also recompute them.
 */
#include "dictation/Dictation.h"

#include "core/APIErrorLog.h"
#include "core/Coroutine.h"
#include "dictation/DictationLog.h"
#include "core/Text.h"
#include "core/UserDefaults.h"
#include "speech/gateway/StreamErrorText.h"
#include "speech/audio/InputDeviceOrder.h"
#include "speech/audio/CueSound.h"
#include "speech/audio/Microphones.h"

#include <cmath>

namespace orvelle::dictation {

namespace {
const QString kOnboardingComplete = QStringLiteral("mac.onboarding.complete");
const QString kLastWorking = speech::Microphones::lastWorkingKey;

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

template <typename T>
bool assign(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}
// Optional texts compare as people read them: canonically equivalent texts are the same value.
bool assignText(std::optional<QString>& field, std::optional<QString> value) {
    if (field.has_value() == value.has_value() && (!field || text::equal(*field, *value))) {
        // The new spelling is stored although no change is reported: "é" as one code point
        // replaced by "e" with a combining accent updates the field and returns false, so no
        // signal follows. Two absent values also count as equal.
        field = std::move(value);
        return false;
    }
    field = std::move(value);
    return true;
}
}  // namespace

Dictation::Dictation(Ports ports, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), ports_(std::move(ports)), defaults_(defaults), clock_(clock) {
    refreshDerived();
}

// Cancels the tasks and the caret watch, which call back into this object. Stopping the engine and
// the session explicitly is the work of shutdown().
Dictation::~Dictation() {
    if (levelTask_) levelTask_->cancel();
    if (streamTask_) streamTask_->cancel();
    if (stateTask_) stateTask_->cancel();
    stopCaretWatch();
}

// --- state -----------------------------------------------------------------------------------------

bool Dictation::onboardingComplete() const { return defaults_.boolean(kOnboardingComplete); }

TelemetryContext Dictation::context() const {
    return onboardingComplete() ? TelemetryContext::live : TelemetryContext::tutorial;
}

bool Dictation::soundsEnabled() const { return speech::CueSound::soundsEnabled(defaults_); }

// Scales, rounds and scales back: 1.26 becomes 12.6, then 13, then 1.3. Halves go away from zero.
double Dictation::roundedTenths(double seconds) const { return std::round(seconds * 10) / 10; }

// An absent start gives 0, and an absent end means the clock's current time.
double Dictation::secondsSince(const std::optional<Instant>& from, const std::optional<Instant>& to) const {
    if (!from) return 0;
    return toSeconds(to.value_or(clock_.now()) - *from);
}

void Dictation::setPhase(DictationPhase phase) {
    if (assign(phase_, std::move(phase))) emit phaseChanged();
}
void Dictation::setTranscripts(QStringList v) {
    if (assign(transcripts_, std::move(v))) {
        emit transcriptsChanged();
        refreshDerived();
    }
}
void Dictation::setLessonText(std::optional<QString> v) {
    if (assignText(lessonText_, std::move(v))) {
        emit lessonTextChanged();
        refreshDerived();
    }
}
void Dictation::setPreview(const QString& v) {
    if (text::equal(preview_, v)) return;
    preview_ = v;
    emit previewChanged();
}
void Dictation::setRewritten(std::optional<QString> v) {
    if (assignText(rewritten_, std::move(v))) emit rewrittenChanged();
}
// There is no signal for this field itself; observers learn of it through canUndoRewriteChanged,
// which refreshDerived() emits if the answer flips.
void Dictation::setReplacedText(std::optional<QString> v) {
    if (assignText(replacedText_, std::move(v))) refreshDerived();
}
void Dictation::setInsertedRewrite(std::optional<QString> v) {
    if (assignText(insertedRewrite_, std::move(v))) refreshDerived();
}
// The watch is started or stopped even if the text is unchanged; caretWatching_ makes the repeated
// call harmless.
void Dictation::setTextAtCaret(std::optional<QString> v) {
    const bool present = v.has_value();
    if (assignText(textAtCaret_, std::move(v))) {
        emit textAtCaretChanged();
        refreshDerived();
    }
    // The caret watch runs exactly while there is a text at the caret.
    if (present) startCaretWatch();
    else stopCaretWatch();
}
void Dictation::setIsDelivering(bool v) {
    if (assign(isDelivering_, v)) emit isDeliveringChanged();
}
void Dictation::setIsAnswerSlow(bool v) {
    if (assign(isAnswerSlow_, v)) emit isAnswerSlowChanged();
}
void Dictation::setLevel(double v) {
    if (assign(level_, v)) emit levelChanged();
}
void Dictation::setIsClickStarted(bool v) {
    if (assign(isClickStarted_, v)) emit isClickStartedChanged();
}
void Dictation::setNoticeAfterDelivery(std::optional<QString> v) {
    if (assignText(noticeAfterDelivery_, std::move(v))) emit noticeAfterDeliveryChanged();
}
void Dictation::setLastDictationEnded(QDateTime v) {
    if (assign(lastDictationEnded_, std::optional<QDateTime>(std::move(v)))) emit lastDictationEndedChanged();
}

bool Dictation::canUndoRewrite() const {
    if (!replacedText_ || !insertedRewrite_) return false;
    // While text goes into other applications, undo is offered only as long as the text at the
    // caret is still the inserted rewrite. cursorMayHaveMoved() clears that text and thereby
    // withdraws undo.
    if (insertsNow()) return textAtCaret_ && text::equal(*textAtCaret_, *insertedRewrite_);
    return true;
}

bool Dictation::hasTextToShow() const {
    if (insertsNow()) return textAtCaret_.has_value();
    return !transcripts_.isEmpty() || lessonText_.has_value();
}

// Both answers are computed afresh and compared with the last published ones, so callers may call
// this after a change without checking whether it matters.
void Dictation::refreshDerived() {
    if (assign(lastCanUndo_, canUndoRewrite())) emit canUndoRewriteChanged();
    if (assign(lastHasText_, hasTextToShow())) emit hasTextToShowChanged();
}

void Dictation::showLateFailure(const QString& text) {
    if (phase_.acceptsUtterance()) setPhase(DictationPhase::failed(text));
    else setNoticeAfterDelivery(text);
}

std::optional<QString> Dictation::frontmostNameForTarget() const {
    auto name = ports_.desktop->frontmostName();
    // An absent, empty or "unknown" name becomes no name, so the transcription configuration
    // carries no placeholder as its application.
    if (!name || name->isEmpty() || *name == QStringLiteral("unknown")) return std::nullopt;
    return name;
}

void Dictation::prewarm() {
    if (ports_.audio->authorisation() != MicrophoneAuthorisation::authorised) return;
    // The engine stays in engine_, where chooseCaptureDevice() finds and reuses it.
    if (!engine_) engine_ = ports_.audio->makeEngine();
    // The queued preparation neither keeps the engine nor outlives the controller: an engine let go after
    // the sound server's connection has closed would take the process down.
    std::weak_ptr<CaptureEnginePort> engine = engine_;
    QMetaObject::invokeMethod(
        this,
        [engine] {
            if (auto live = engine.lock()) live->prepareInputNode();
        },
        Qt::QueuedConnection);
}

// --- starting ---------------------------------------------------------------------------------------

void Dictation::requestMicrophoneAccess(Done<bool> done) {
    if (ports_.audio->authorisation() == MicrophoneAuthorisation::authorised) {
        done(true);
        return;
    }
    ports_.audio->requestAccess(std::move(done));
}

void Dictation::beginFromClick() {
    // Checked before the flag is set: a click during a held utterance would otherwise turn it into
    // a click-started one and switch off the short-hold check in endUtterance().
    if (phase_.is(DictationPhase::Kind::listening) || phase_.is(DictationPhase::Kind::transcribing)) return;
    setIsClickStarted(true);
    begin();
}

// Ends like a failure but without telemetry, an end time or onDictationEnded, which
// reportFailure() would add.
void Dictation::refuseForRequiredUpdate() {
    ORV_LOG(dictation) << "dictation refused — a required update is waiting";
    cancelSlowAnswer();
    resetUtterance();
    const QString text = ports_.app->updateRefusalText();
    setPhase(DictationPhase::failed(text));
    if (onFailure) onFailure();
}

void Dictation::beginAfterPermission() {
    // The key may long be released: the utterance is begun as a click-started one, with its controls.
    if (!phase_.acceptsUtterance()) return;
    setIsClickStarted(true);
    begin();
}

void Dictation::begin() {
    if (!mayBegin()) return;
    // Runs before the microphone is checked, so it also fires for an attempt that stops at the
    // permission question or finds no device.
    if (onCaptureBegan) onCaptureBegan();
    if (!microphoneReady()) return;

    // A previous utterance whose answer never came (the watchdog gave up) must not act on this one.
    if (streamTask_) {
        cancelStreamTask();
        // makeGatewaySession() keeps an existing session, so the old one has to go for this
        // utterance to get its own.
        dropSession();
    }

    chooseCaptureDevice();
    makeGatewaySession();
    if (!session_) {
        // chooseCaptureDevice() has already marked the system as capturing; the reset inside
        // reportFailure() takes that back.
        reportFailure(QStringLiteral("Can't reach Orvelle right now"), DictationErrorCode::notConfigured);
        return;
    }
    auto transcriber = ports_.gateway->makeTranscriber(session_, engine_);

    enterListening();
    armCaptureWatch();
    TaskToken token;
    // Stored after armCaptureWatch(), which cancels and clears levelTask_. In this order the token
    // handed to monitorCapture() is the one that resetUtterance() later cancels.
    levelTask_ = token;
    ORV_LOG(dictation) << "utterance begin — engine running " << boolText(engine_->isRunning());

    startStream(std::move(transcriber), transcriptionConfig());
    monitorCapture(token);
}

bool Dictation::mayBegin() {
    // The phase comes first because the refusals below set the failed phase, which would break off
    // an utterance that is still running.
    if (!phase_.acceptsUtterance()) {
        ORV_LOG(dictation) << "begin ignored — phase is " << phase_.description();
        return false;
    }
    if (ports_.app->updateIsBlocking()) {
        refuseForRequiredUpdate();
        return false;
    }
    if (!ports_.app->networkAvailable()) {
        ORV_LOG(dictation) << "dictation refused — no network";
        reportFailure(offlineSentence, DictationErrorCode::network);
        return false;
    }
    return true;
}

// True only when capture can start now. If permission is undecided it asks and returns false, so
// begin() stops there; the answer starts a new attempt through beginAfterPermission().
bool Dictation::microphoneReady() {
    switch (ports_.audio->authorisation()) {
    case MicrophoneAuthorisation::notDetermined: {
        // A second press while the question is still open must not ask again.
        if (permissionPending_) return false;
        ORV_LOG(dictation) << "microphone not determined — asking";
        permissionPending_ = true;
        // The answer may arrive after the controller is gone; the guarded pointer turns it into
        // nothing.
        QPointer<Dictation> self(this);
        ports_.audio->requestAccess([self](bool granted) {
            if (!self) return;
            self->permissionPending_ = false;
            if (granted) self->beginAfterPermission();
            else self->reportFailure(QStringLiteral("Microphone access was refused."), DictationErrorCode::micDenied);
        });
        return false;
    }
    case MicrophoneAuthorisation::denied:
        reportFailure(QStringLiteral("Microphone access is denied. Turn on a microphone in your sound settings."),
                      DictationErrorCode::micDenied);
        ORV_LOG_ERROR(dictation) << "microphone denied";
        return false;
    case MicrophoneAuthorisation::authorised: break;
    }
    if (!ports_.audio->hasDefaultInput()) {
        reportFailure(QStringLiteral("No microphone found"), DictationErrorCode::micDenied);
        ORV_LOG_ERROR(dictation) << "no audio input device";
        return false;
    }
    return true;
}

void Dictation::chooseCaptureDevice() {
    if (!engine_) engine_ = ports_.audio->makeEngine();
    ports_.audio->setCapturing(true);
    const auto ranked = ports_.audio->ranked();
    std::optional<speech::AudioInputDevice> chosen;
    if (!ranked.empty()) chosen = ranked.front();
    capturingOn_ = chosen;
    QStringList names;
    for (const auto& d : ranked) names << d.name;
    ORV_LOG(dictation) << "MIC: capture starting on " << (chosen ? chosen->name : QStringLiteral("nothing"))
                       << " — available: " << names.join(QStringLiteral(" | "));
    triedDevices_.clear();
    if (chosen) triedDevices_.insert(chosen->uid);
    // The choice is captured by value, so the engine opens the device that was logged and stored
    // in capturingOn_ even if the ranking changes meanwhile. With no ranked device the chooser
    // answers none.
    engine_->setDeviceChooser([chosen] { return chosen; });
}

void Dictation::enterListening() {
    setPreview({});
    byteCount_ = 0;
    setRewritten(std::nullopt);
    ports_.app->targetForDictation(mode_ == UtteranceMode::optimise);
    setPhase(DictationPhase::listening());
    if (soundsEnabled()) ports_.audio->playStartCue();
    speechStartedAt_ = clock_.now();
    speechEndedAt_.reset();
    if (mode_ == UtteranceMode::optimise) {
        // An optimisation reports under the ID of the dictation it rewrites, whereas a plain
        // dictation gets a new one below. reportFailure() picks between the two by the same mode,
        // so a failure event matches its start event.
        ports_.app->track(TelemetryEvent::optimisationStarted(context(), rewriteDictationID_, rewriteInput_));
    } else {
        currentDictationID_ = QUuid::createUuid();
        ports_.app->track(TelemetryEvent::dictationStarted(context(), *currentDictationID_));
    }
}

// Puts the watchers back to their starting state for a new capture. It needs capturingOn_, from
// which the deadlines are derived, so chooseCaptureDevice() must have run.
void Dictation::armCaptureWatch() {
    if (levelTask_) levelTask_->cancel();
    levelTask_.reset();
    utteranceWasSilent_ = false;
    setNoticeAfterDelivery(std::nullopt);
    const Instant now = clock_.now();
    const double wakeDeadline = wakeDeadlineFor(capturingOn_);
    // The silence grace outlasts the wake deadline by 1.6: a deadline of 2 gives 3.6. A microphone
    // that is slow to wake is thus not yet counted as silent.
    silence_.grace = wakeDeadline + 1.6;
    silence_.openedAt = now;
    silence_.heardAnything = false;
    deadAir_.grace = deadAirGraceFor(capturingOn_);
    deadAir_.heardAnythingAt.reset();
    deadAir_.silentSince.reset();
    wake_.start(now, wakeDeadline);
    loggedStartupTime_ = false;
    rebuiltForFormat_ = false;
    revivals_ = 0;
    lastDeviceChangeAt_.reset();
    captureOpenedAt_.reset();
    loggedDeviceGone_ = false;
}

TranscriptionConfig Dictation::transcriptionConfig() const {
    const auto app = frontmostNameForTarget();
    ORV_LOG(dictation) << "target app — " << app.value_or(QStringLiteral("(none)"));
    const auto [languages, styles] = ports_.app->languagesForDictation();
    const auto target = ports_.app->liveTranslation();

    TranscriptionConfig config(target ? std::optional<LanguageTag>(LanguageTag(*target)) : std::nullopt, std::nullopt,
                               app);
    config.languages = languages;
    config.languageStyles = styles;
    // Mode and selection are copied into the configuration because resetUtterance() clears the
    // members.
    config.mode = mode_;
    config.selection = selection_;
    return config;
}

// --- ending -----------------------------------------------------------------------------------------

void Dictation::endUtterance(std::optional<double> heldFor) {
    if (!phase_.is(DictationPhase::Kind::listening)) return;
    // A hold of 0.3 s is refused and logged as 300 ms, while exactly 0.5 s passes. Click-started
    // utterances, a waiting notice and an unknown hold time skip this check.
    if (!isClickStarted_ && !noticeAfterDelivery_ && heldFor && *heldFor < 0.5) {
        ORV_LOG(dictation) << "tap of " << static_cast<long long>(*heldFor * 1000) << " ms — asking for a hold";
        setPreview({});
        abandonCapture();
        reportFailure(QStringLiteral("Keep holding %1 or double tap to speak").arg(ports_.app->shortcutSpokenName()),
                      DictationErrorCode::tooShort);
        return;
    }
    if (soundsEnabled()) ports_.audio->playEndCue();
    // Must precede finishCapture(), which reports a microphone that did not open only while the
    // phase is transcribing.
    setPhase(DictationPhase::transcribing());
    speechEndedAt_ = clock_.now();
    startAnswerWatchdog();
    startSlowAnswerTimer();
    finishCapture();
}

void Dictation::lockHandsFree() {
    if (!phase_.is(DictationPhase::Kind::listening)) return;
    // From here on endUtterance() ignores how long the key was held.
    setIsClickStarted(true);
    ORV_LOG(dictation) << "utterance locked hands-free";
}

// The user's own cancellation goes back to idle, with no failure telemetry and without onFailure
// or onDictationEnded. Observers see it through discardCount.
void Dictation::discard() {
    if (!phase_.is(DictationPhase::Kind::listening)) return;
    ORV_LOG(dictation) << "utterance discarded by the user";
    abandonCapture();
    resetUtterance();
    ++discardCount_;
    emit discardCountChanged();
    setPhase(DictationPhase::idle());
    setPreview({});
    if (soundsEnabled()) ports_.audio->playEndCue();
}

QCoro::Task<> Dictation::waitForEngineStart(std::shared_ptr<CaptureEnginePort> engine) {
    if (engine->isRunning()) co_return;
    QPointer<Dictation> self(this);
    ORV_LOG(dictation) << "waiting for the engine to start before ending the utterance";
    Clock& clock = clock_;
    const Instant deadline = clock.now() + std::chrono::seconds(5);
    TaskToken token;
    // Polls every 20 ms for at most 5 s, and stops early once the engine runs or reports a start
    // failure. The outcome is not returned; callers that care must ask the engine.
    while (!engine->isRunning() && !engine->startFailure() && clock.now() < deadline) {
        co_await token.sleep(clock, std::chrono::milliseconds(20));
        // The controller may have been deleted during the sleep, so no member may be touched
        // before this check.
        if (!self) co_return;
    }
    ORV_LOG(dictation) << "engine running=" << boolText(engine->isRunning()) << " after wait";
}

QCoro::Task<> Dictation::finishCapture() {
    QPointer<Dictation> self(this);
    // The local copy keeps the engine alive across the wait. Comparing it with engine_ afterwards
    // shows whether the utterance still owns this engine, since it may have been abandoned
    // meanwhile.
    auto engine = engine_;
    if (!engine) co_return;
    co_await waitForEngineStart(engine);
    if (!self) co_return;
    if (!engine->isRunning() || engine->startFailure()) {
        // No audio was taken, and the gateway was told to drop the utterance or never heard of it: no
        // answer will come to wait for.
        if (engine_ == engine && phase_.is(DictationPhase::Kind::transcribing)) {
            const MaybeError failure = engine->startFailure();
            microphoneNotOpened(failure ? QStringLiteral("could not open the microphone — ") + *failure
                                        : QStringLiteral("the capture was not running at the end of the utterance"));
        }
        co_return;
    }
    byteCount_ = engine->emittedByteCount();
    // A peak of 32 still counts as silent and 33 does not.
    utteranceWasSilent_ = engine->peakAmplitude() < 33;
    // Only a microphone that delivered audible sound enters the last-working list; a silent one
    // must not be recorded as working.
    if (!utteranceWasSilent_ && capturingOn_) {
        const QStringList current = defaults_.stringList(kLastWorking).value_or(QStringList());
        defaults_.setStringList(kLastWorking, speech::InputDeviceOrder::recordWorking(capturingOn_->uid, current, 8));
    }
    ORV_LOG(dictation) << "utterance end — " << byteCount_ << " bytes, chunks " << engine->emittedChunkCount();
    engine->finishUtterance();
    engine->stop();
}

QCoro::Task<> Dictation::releaseAbandoned(std::shared_ptr<CaptureEnginePort> engine) {
    QPointer<Dictation> self(this);
    co_await waitForEngineStart(engine);
    // Runs even if the controller has gone, because the coroutine holds its own share of the
    // engine and the microphone must still be released. Only the log line depends on the
    // controller.
    engine->stop();
    if (self) ORV_LOG(dictation) << "microphone released after an abandoned capture";
}

void Dictation::abandonCapture() {
    cancelStreamTask();
    if (engine_) {
        // Taken out of the member at once, so that a new begin() makes its own engine while this
        // one is still waiting to be stopped.
        auto engine = std::exchange(engine_, nullptr);
        engine->finishUtterance();
        releaseAbandoned(engine);
    }
    dropSession();
    ports_.app->clearLiveTranslation();
}

void Dictation::dropSession() {
    cancelStreamTask();
    // The observer is cancelled before the session is stopped, so that a close we caused ourselves
    // is not handled as a failure.
    if (stateTask_) std::exchange(stateTask_, nullptr)->cancel();
    // session_ is already empty when sessionChanged fires, so hasSession() answers false to its
    // listeners.
    if (auto session = std::exchange(session_, nullptr)) {
        emit sessionChanged();
        stopSession(std::move(session));
    }
}

void Dictation::stopSession(std::shared_ptr<GatewaySessionPort> session) {
    // Stopping returns at once; the session closes its connection in the background. Not a queued call:
    // when the application ends no event loop is left to run it, and the gateway must still hear the close.
    session->stop();
}

void Dictation::startCaretWatch() {
    if (caretWatching_) return;
    caretWatching_ = true;
    QPointer<Dictation> self(this);
    ports_.desktop->startCaretWatch([self](CaretEvent event, std::optional<qint64> pid) {
        if (!self) return;
        switch (event) {
        case CaretEvent::ownProcess:
        case CaretEvent::copyChord: return;  // copying does not move the caret
        case CaretEvent::otherKey: self->cursorMayHaveMoved(QStringLiteral("key press")); return;
        case CaretEvent::click: self->cursorMayHaveMoved(QStringLiteral("click")); return;
        // Only a known process other than the text's application and our own counts. With the text
        // in process 100 and ours being 200, activating either changes nothing, while activating
        // 300 clears the text.
        case CaretEvent::activated:
            if (pid && pid != self->textAtCaretApp_ && *pid != self->ports_.desktop->ownPid())
                self->cursorMayHaveMoved(QStringLiteral("another app became active"));
            return;
        }
    });
}

void Dictation::stopCaretWatch() {
    if (!caretWatching_) return;
    caretWatching_ = false;
    ports_.desktop->stopCaretWatch();
}

void Dictation::cursorMayHaveMoved(const QString& reason) {
    if (!textAtCaret_) return;
    // This also stops the caret watch, often from inside the watch's own callback, so the desktop
    // port has to cope with being stopped there.
    setTextAtCaret(std::nullopt);
    textAtCaretApp_.reset();
    ORV_LOG(dictation) << "cursor may have moved (" << reason << ") — ✦ and undo need a selection now";
}

// --- failures, reset, teardown ----------------------------------------------------------------------

void Dictation::reportFailure(QString message, std::optional<DictationErrorCode> code) {
    // Mode and phase are read up front because the reset and the phase change below overwrite
    // them.
    const UtteranceMode mode = mode_;
    const bool wasListening = phase_.is(DictationPhase::Kind::listening);
    const bool running = wasListening || phase_.is(DictationPhase::Kind::transcribing);
    if (text::trimmed(message).isEmpty()) message = QStringLiteral("Dictation failed. Try again.");
    if (code) {
        double duration = 0;
        std::optional<QUuid> id;
        // Outside a running utterance the event carries duration 0 and no ID, since the stored
        // start time and ID belong to an earlier one.
        if (running) {
            duration = secondsSince(speechStartedAt_, clock_.now());
            id = mode == UtteranceMode::optimise ? rewriteDictationID_ : currentDictationID_;
        }
        ports_.app->track(TelemetryEvent::dictationFailed(
            mode == UtteranceMode::optimise ? FailureType::optimisation : FailureType::speech, context(), *code,
            roundedTenths(duration), id));
    }
    cancelSlowAnswer();
    resetUtterance();
    setPhase(DictationPhase::failed(message));
    setLastDictationEnded(clock_.wallNow());
    // Only after listening: for a failure while transcribing, endUtterance() has already played
    // the cue.
    if (wasListening && soundsEnabled()) ports_.audio->playEndCue();
    ORV_LOG_ERROR(dictation) << "failed: " << message;
    if (onFailure) onFailure();
    if (onDictationEnded) onDictationEnded();
}

void Dictation::cancelSlowAnswer() {
    slowAnswerTimer_.cancel();
    setIsAnswerSlow(false);
}

void Dictation::resetUtterance() {
    if (levelTask_) levelTask_->cancel();
    levelTask_.reset();
    setLevel(0);
    silence_.openedAt.reset();
    silence_.heardAnything = false;
    deadAir_.heardAnythingAt.reset();
    deadAir_.silentSince.reset();
    wake_.openedAt.reset();
    wake_.heardAnything = false;
    wake_.reported = false;
    wake_.timeToFirstSound.reset();
    ports_.audio->setCapturing(false);
    // Mode and selection belong to one utterance; if kept, the next plain dictation would be sent
    // as an optimisation of the old selection.
    mode_ = UtteranceMode::dictate;
    selection_.reset();
    setIsClickStarted(false);
}

void Dictation::shutdown() {
    cancelStreamTask();
    if (stateTask_) std::exchange(stateTask_, nullptr)->cancel();
    // Stopped directly and not through releaseAbandoned(), whose wait needs an event loop that may
    // no longer run at the end of the application.
    if (auto engine = std::exchange(engine_, nullptr)) engine->stop();
    if (auto session = std::exchange(session_, nullptr)) {
        emit sessionChanged();
        stopSession(std::move(session));
    }
    resetUtterance();
    setPhase(DictationPhase::idle());
}

// Lets go of the observer, engine and session but leaves the phase and the per-utterance fields
// alone. With cancelStream false the transcript stream keeps running.
void Dictation::teardownCapture(bool cancelStream) {
    if (cancelStream) cancelStreamTask();
    // The state observer goes with its session: nothing keeps watching a session that was let go.
    if (stateTask_) std::exchange(stateTask_, nullptr)->cancel();
    if (auto engine = std::exchange(engine_, nullptr)) engine->stop();
    if (auto session = std::exchange(session_, nullptr)) {
        emit sessionChanged();
        stopSession(std::move(session));
    }
}

// --- the gateway session ----------------------------------------------------------------------------

void Dictation::makeGatewaySession() {
    if (session_) return;
    auto session = ports_.gateway->makeSession();
    // session_ stays empty here, which begin() reads as the gateway being out of reach.
    if (!session) return;
    session_ = session;
    emit sessionChanged();
    if (stateTask_) stateTask_->cancel();
    stateTask_ = session->states();
    QPointer<Dictation> self(this);
    // Attached before start(), so that the first states of the connection are observed too.
    stateTask_->consume(this, [self](SessionState state) {
        if (self) self->handleSessionState(state);
    });
    // Returns at once (the session connects in the background), and in order with a later stop.
    session->start();
}

void Dictation::handleSessionState(const SessionState& state) {
    if (state.kind != SessionState::Kind::closed) return;
    const auto sentence = userMessage(state.reason);
    // A close reason without a message for the user ends here, with no failure shown and nothing
    // torn down.
    if (!sentence) return;
    setPreview({});
    QString text = *sentence;
    if (!ports_.app->networkAvailable()) {
        text = offlineSentence;
    } else if (state.reason.kind == speech::StreamCloseReason::Kind::upgradeRefused && state.reason.statusCode == 401 &&
               ports_.app->isOffline()) {
        ports_.app->recheckIfOffline();
        text = QStringLiteral("Can't reach Orvelle right now. Try again in a moment.");
    }
    reportFailure(text, DictationErrorCode::network);
    ORV_LOG_ERROR(dictation) << "session closed: " << describe(state.reason);
    // The log keeps the sentence that belongs to the close reason, even if the user was shown an
    // offline text instead.
    APIErrorLog::record(QStringLiteral("Gateway"), QStringLiteral("session closed"),
                        describe(state.reason) + QStringLiteral(" — ") + *sentence, clock_.wallNow());
    // The stream is cancelled too, as the session it depended on is closed; the next begin() then
    // starts with a new engine and session.
    teardownCapture(true);
}

}  // namespace orvelle::dictation
