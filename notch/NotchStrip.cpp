/*
 * Runs the strip's state: it gathers dictation, translation, language, settings and window inputs,
 * derives one look from them, and publishes geometry and view values. Inputs arrive as signals,
 * through setRoot() or from timers; handlers adjust a few flags and then call refresh(), which
 * recomputes the look, closes menus that no longer fit and notifies the view. Flags such as
 * hasCollapsed_ and hasReportedCompletion_ carry what the sources do not remember. A one-second
 * tick counts failures, copied notices and idleness, and runs only between appear() and
 * disappear().
 */
#include "notch/NotchStrip.h"

#include "core/UserDefaults.h"
#include "notch/NotchDictationSource.h"
#include "notch/NotchInputMonitor.h"
#include "notch/NotchVoice.h"
#include "services/PreferencesModel.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "speech/audio/Microphones.h"
#include "ui/TextMeasurer.h"

#include <chrono>

namespace orvelle::notch {

namespace {

using S = NotchState;
using namespace std::chrono_literals;

const QString onboardingKey = QStringLiteral("mac.onboarding.complete");
const QString slowText = QStringLiteral("Taking longer than usual\u2026");

}  // namespace

NotchStrip::NotchStrip(Services services, QObject* parent)
    : QObject(parent), s_(services), voice_(std::make_shared<NotchVoice>()) {
    auto& d = s_.dictation;
    connect(&d, &NotchDictationSource::phaseChanged, this, &NotchStrip::phaseChanged);
    connect(&d, &NotchDictationSource::discardCountChanged, this, &NotchStrip::discardCountChanged);
    connect(&d, &NotchDictationSource::changed, this, [this] { refresh(); });
    // Goes straight to changed(): a new level needs a repaint, and refresh() is skipped.
    connect(&d, &NotchDictationSource::levelChanged, this, &NotchStrip::changed);
    // Discards made before this object existed are taken as seen, so they do not count as new.
    seenDiscards_ = d.discardCount();
    if (auto* t = s_.translation) {
        for (auto signal : {&settingsmodels::Translation::selectionWorkChanged, &settingsmodels::Translation::isListOpenChanged,
                            &settingsmodels::Translation::languagesChanged, &settingsmodels::Translation::targetChanged,
                            &settingsmodels::Translation::isOnChanged, &settingsmodels::Translation::liveChanged, &settingsmodels::Translation::landedChanged,
                            &settingsmodels::Translation::forSelectionChanged})
            connect(t, signal, this, [this] { refresh(); });
    }
    if (auto* l = s_.spokenLanguages) {
        connect(l, &settingsmodels::SpokenLanguages::suggestionChanged, this, [this] { refresh(); });
        connect(l, &settingsmodels::SpokenLanguages::justAddedChanged, this, [this] { refresh(); });
    }
    if (auto* p = s_.settings) {
        connect(p, &services::PreferencesModel::personaChanged, this, [this] { refresh(); });
        connect(p, &services::PreferencesModel::preferencesChanged, this, [this] { refresh(); });
    }
    if (auto* m = d.microphones()) connect(m, &speech::Microphones::revisionChanged, this, [this] { refresh(); });
    connect(&s_.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == onboardingKey) refresh();
    });
    // Set directly, so construction emits no stateChanged().
    look_ = lookInputs().state();
}

NotchStrip::~NotchStrip() = default;

bool NotchStrip::onboarded() const { return s_.defaults.boolean(onboardingKey); }

bool NotchStrip::translationListOpen() const { return s_.translation && s_.translation->isListOpen(); }

void NotchStrip::closeTranslationList() {
    if (translationListOpen()) s_.translation->setListOpen(false);
}

// Collects a snapshot for NotchLook::state(), which makes the choice. Anything that should affect
// the look has to be copied here, and its change has to lead to refresh().
NotchLook NotchStrip::lookInputs() const {
    const auto& d = s_.dictation;
    NotchLook l;
    l.phase = d.phase();
    l.isClickStarted = d.isClickStarted();
    l.isDelivering = d.isDelivering();
    l.holdingBeat = holdingBeat_;
    l.lastWasOptimise = lastWasOptimise_;
    // Work of any kind other than translating is passed on as ended; with no work the field keeps
    // its default.
    if (s_.translation && s_.translation->selectionWork()) {
        l.selectionWork = s_.translation->selectionWork()->kind() == settingsmodels::Translation::SelectionWork::Kind::translating
                              ? NotchSelectionWork::translating
                              : NotchSelectionWork::ended;
    }
    l.isCopiedNotice = root_.isCopiedNotice;
    l.hasReportedCompletion = hasReportedCompletion_;
    l.discardCount = d.discardCount();
    l.seenDiscards = seenDiscards_;
    l.hasRewritten = d.hasRewritten();
    l.hasTranscripts = d.hasTranscripts();
    l.isOptimiseLesson = root_.isOptimiseLesson;
    l.canUndoRewrite = d.canUndoRewrite();
    l.hasCollapsed = hasCollapsed_;
    l.isPointerOver = root_.isPointerOver;
    l.hasSelection = root_.hasSelection;
    l.selectionShown = selectionShown_;
    l.hasTextToShow = d.hasTextToShow();
    l.hasLearnedNotice = root_.learnedNotice.has_value();
    l.onboarded = onboarded();
    return l;
}

// Takes the look as a parameter instead of reading look_, so the geometry of another look can be
// asked for under the same inputs.
NotchGeometry::Inputs NotchStrip::geometryInputs(NotchState look) const {
    NotchGeometry::Inputs in;
    in.look = look;
    in.cutoutWidth = root_.cutoutWidth;
    in.cutoutHeight = root_.cutoutHeight;
    in.isToneMenuOpen = root_.isToneMenuOpen;
    in.isMicMenuOpen = isMicMenuOpen_;
    in.isListOpen = translationListOpen();
    in.onboarded = onboarded();
    if (auto* m = s_.dictation.microphones())
        for (const auto& device : m->listed()) in.microphoneNames << device.name;
    in.notice = root_.learnedNotice;
    in.copiedIntoTerminal = root_.copiedIntoTerminal;
    const NotchPhase phase = s_.dictation.phase();
    // The message is passed on only in the failed phase.
    if (phase.kind == NotchPhase::Kind::failed) in.failureMessage = phase.message;
    if (auto* l = s_.spokenLanguages) {
        in.suggestionPending = l->noticeActionTitle().has_value();
        // True for a notice that carries no suggestion.
        in.addedLanguageNoticeOnly = l->hasNotice() && !l->suggestion();
    }
    if (auto* p = s_.settings) {
        if (const auto tone = p->selectedTone()) in.toneName = tone->name;
        for (const auto& tone : p->tones())
            if (tone.origin.toCaseFolded() == QStringLiteral("preset")) in.presetToneNames << tone.name;
    }
    if (auto* t = s_.translation) {
        if (const auto chip = t->chip()) in.chipText = chip->chipWidth(s_.measurer).text;
        in.liveTag = t->liveTagText();
        in.selectionStatusTexts = t->selectionStatusText();
        for (const auto& item : t->listItems()) in.listRowNames << item.name;
        // The add pill follows the list while fewer than five languages are set and the list is
        // not for a selection.
        in.addPillFollows = t->languages().size() < 5 && !t->forSelection();
    }
    return in;
}

NotchGeometry NotchStrip::geometryFor(NotchState look) const {
    return NotchGeometry::make(geometryInputs(look), NotchTextWidths(s_.measurer));
}

NotchGeometry NotchStrip::geometry() const { return geometryFor(look_); }

// Built from the same geometry() the view gets, so the clickable regions match the drawn pill.
NotchHitRegions NotchStrip::hitRegions() const {
    const NotchGeometry g = geometry();
    return NotchHitRegionRules::moving(g.width, root_.container, g.height, g.radius, g.shift);
}

NotchPillStripValues NotchStrip::values() const {
    const auto& d = s_.dictation;
    NotchPillStripValues v;
    v.state = look_;
    v.geometry = geometry();
    v.cutoutWidth = root_.cutoutWidth;
    v.settings = s_.settings;
    v.isToneOpen = root_.isToneMenuOpen;
    v.isSwitchingDevice = false;
    v.isMicOpen = isMicMenuOpen_;
    if (auto* m = d.microphones()) {
        v.microphones = m->listed();
        // The first ranked microphone is reported as the one in use; with none ranked the field
        // stays at its default.
        if (!m->ranked().empty()) v.inUseMic = m->ranked().front().uid;
    }
    v.chosenMic = s_.defaults.string(speech::Microphones::chosenKey);
    // The view may keep these callbacks longer than the strip lives, so they hold a QPointer and
    // do nothing once it is gone. The cast is needed because this method is const while the
    // callbacks change the strip.
    QPointer<NotchStrip> self(const_cast<NotchStrip*>(this));
    v.onPickMic = [self](const speech::AudioInputDevice& device) {
        if (self) self->pickMic(device);
    };
    v.onMicList = [self] {
        if (self) self->toggleMicMenu();
    };
    if (s_.settings)
        if (const auto tone = s_.settings->selectedTone()) v.toneName = tone->name;
    const NotchPhase phase = d.phase();
    if (phase.kind == NotchPhase::Kind::failed) v.failureMessage = phase.message;
    if (d.isAnswerSlow()) v.slowAnswerNotice = slowText;
    v.learnedNotice = root_.learnedNotice;
    v.copiedIntoTerminal = root_.copiedIntoTerminal;
    v.level = d.level();
    v.onMic = root_.onMic;
    v.onOptimise = root_.onOptimise;
    v.onUndo = root_.onUndo;
    // With no tones to choose from, the handler is left at its default.
    if (s_.settings && !s_.settings->tones().isEmpty()) v.onTone = root_.onToneMenu;
    v.onUndoLearned = root_.onUndoLearned;
    // Retry repeats the kind of run that came last, a rewrite or a dictation.
    v.onRetry = lastWasOptimise_ ? root_.onOptimise : root_.onMic;
    v.onComplete = root_.onComplete;
    v.onToneSelected = root_.onToneSelected;
    v.onDiscard = root_.onDiscard;
    v.showsTranslation = onboarded();
    v.onToneDismiss = root_.onToneMenuDismiss;
    v.centresGlow = false;
    v.showsTone = onboarded();
    v.showsMic = true;
    v.translation = s_.translation;
    v.spokenLanguages = s_.spokenLanguages;
    return v;
}

// Compares the new root with the old one and reacts to differences only. A token's value has no
// meaning beyond being different from the last one, so a caller changes it to request the action
// again.
void NotchStrip::setRoot(Root root) {
    const Root before = std::move(root_);
    // Replaced before the handlers run, because they and the refresh() they may trigger read
    // root_.
    root_ = std::move(root);
    // Handlers in the body's order.
    if (root_.isToneMenuOpen != before.isToneMenuOpen && root_.isToneMenuOpen) setMicMenuOpen(false);
    {
        // look_ is still the look from before this root, and a dismissal has no effect unless that
        // was a resting one.
        if (root_.dismissToken != before.dismissToken && NotchStates::isResting(look_)) {
            if (s_.dictation.phase().kind == NotchPhase::Kind::failed) s_.dictation.setPhaseIdle();
            collapse();
        }
        if (root_.collapseToken != before.collapseToken) collapse();
        // Comes after the collapse checks, so when both tokens change in one call the strip ends
        // up expanded.
        if (root_.expandToken != before.expandToken) hasCollapsed_ = false;
        if (root_.isPointerOver != before.isPointerOver) pointerChanged();
        if (root_.hasSelection != before.hasSelection) selectionChanged();
        if (root_.learnedToken != before.learnedToken) {
            hasCollapsed_ = false;
            startLearnedTimer();
        }
    }
    refresh();
}

// Only sets flags; the look changes at the next refresh(), which callers must make sure follows.
// Marking the completion as reported also keeps tick() from retiring it again.
void NotchStrip::collapse() {
    hasReportedCompletion_ = true;
    hasCollapsed_ = true;
}

void NotchStrip::retireCompletion() {
    hasReportedCompletion_ = true;
    // A notice that came with the text (a language heard in it) shows next, for its whole time, rather
    // than fold away unseen behind the completion look.
    if (root_.learnedNotice) {
        startLearnedTimer();
        return;
    }
    // After a rewrite hasCollapsed_ is left as it is, so the strip does not fold at this moment;
    // the idle count in tick() can still fold it later.
    if (!lastWasOptimise_) hasCollapsed_ = true;
}

void NotchStrip::appear() {
    if (appeared_) return;
    appeared_ = true;
    // The hosted view appears once; later showings of the window keep its state.
    if (!everAppeared_) {
        everAppeared_ = true;
        if (root_.learnedToken > 0) hasCollapsed_ = false;
        if (root_.learnedNotice) startLearnedTimer();
        if (root_.expandToken >= 1) hasCollapsed_ = false;
        // A dictation already listening before the first showing is treated as if it had just
        // begun.
        phaseEntered(s_.dictation.phase());
    }
    refresh();
}

// Stops the tick and the click watch; one-shot timers already started keep running.
void NotchStrip::disappear() {
    if (!appeared_) return;
    appeared_ = false;
    tick_.cancel();
    stopOutsideClickWatch();
}

// Every input ends here. With `quiet` the view is told only if the geometry or the look differs
// from the last refresh; without it the view is told each time, since values outside the geometry
// may have changed.
void NotchStrip::refresh(bool quiet) {
    const NotchState next = lookInputs().state();
    if (next != look_) {
        const NotchState before = look_;
        // Stored before any callback below, because closing a menu can call refresh() again and
        // the nested call must find the look already settled.
        look_ = next;
        if (!NotchStates::isOpenable(next)) {
            if (root_.isToneMenuOpen) call(root_.onToneMenuDismiss);
            closeTranslationList();
            if (isMicMenuOpen_) setMicMenuOpen(false);
        }
        // Only crossing into or out of the completion looks touches the timer; going from complete
        // to optimized lets it run on.
        if (NotchStates::isCompletion(before) != NotchStates::isCompletion(next)) {
            completionTask_.cancel();
            if (NotchStates::isCompletion(next)) {
                completionTask_ = s_.clock.after(1400ms, this, [this] {
                    // Cleared first, so the tick rules no longer see a running task.
                    completionTask_ = {};
                    if (NotchStates::isCompletion(look_)) {
                        retireCompletion();
                        refresh();
                    }
                });
            }
        }
        emit stateChanged(look_);
    }
    const NotchGeometry g = geometry();
    const bool moved = g != lastGeometry_ || look_ != lastLook_;
    lastGeometry_ = g;
    lastLook_ = look_;
    // The one-second tick must not cost a frame while nothing moves.
    if (moved || !quiet) {
        emit changed();
        if (root_.onHitRegions) root_.onHitRegions(hitRegions());
    }
    keepTicking();
}

// A resting strip (idle, collapsed, counted past its idle collapse, nothing shown for a while) would only
// count further seconds that change nothing; the tick sleeps until an input moves the strip again, so an
// idle application does not wake every second. Every such input comes through refresh().
bool NotchStrip::tickWouldChangeNothing() const {
    const auto& d = s_.dictation;
    // A counter that is not yet zero still needs one more tick to reset it, so a finished failure
    // keeps the tick alive once more. The copied counter below works the same way.
    if (d.phase().kind != NotchPhase::Kind::idle || failureSeconds_ != 0) return false;
    if (root_.isCopiedNotice || copiedSeconds_ != 0) return false;
    // A strip that folds early goes on ticking until the idle count reaches 10, and only then
    // sleeps.
    if (root_.isPointerOver || root_.learnedNotice || !hasCollapsed_ || idleSeconds_ < 10) return false;
    // Mirrors the first check in tick(); the two must change together, or the tick could sleep
    // with a completion still to retire.
    const bool completionDue = (d.hasTranscripts() || d.hasRewritten()) && !hasReportedCompletion_ &&
                               !completionTask_.active() && NotchStates::isCompletion(look_);
    return !completionDue;
}

// Starts or stops the tick to match the current state. A running tick is left alone, so frequent
// refreshes do not keep pushing back its next second.
void NotchStrip::keepTicking() {
    const bool wanted = appeared_ && !tickWouldChangeNothing();
    if (wanted && !tick_.active()) tick_ = s_.clock.every(1s, this, [this] { tick(); });
    else if (!wanted) tick_.cancel();
}

void NotchStrip::phaseEntered(const NotchPhase& phase) {
    // Only a new recording resets the run's flags; other phases leave them as they are.
    if (phase.kind != NotchPhase::Kind::listening) return;
    hasReportedCompletion_ = false;
    // Remembered for the whole run, since the retry action and the completion handling need it
    // after listening has ended.
    lastWasOptimise_ = s_.dictation.isOptimiseMode();
    hasCollapsed_ = false;
    idleSeconds_ = 0;
}

void NotchStrip::phaseChanged(const NotchPhase& before, const NotchPhase& after) {
    phaseEntered(after);
    if (after.kind == NotchPhase::Kind::transcribing) transcribingSince_ = s_.clock.now();
    if (before.kind == NotchPhase::Kind::transcribing && transcribingSince_) {
        // Keeps the transcribing beat to at least 400 ms. If the phase lasted 150 ms, 250 ms
        // remain to be held; after 600 ms the result is negative and nothing is held.
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(400ms - (s_.clock.now() - *transcribingSince_));
        if (remaining.count() > 0) {
            holdingBeat_ = true;
            // A newer hold replaces an older one, so an old hold can never end a newer one early.
            holdTask_ = s_.clock.after(remaining, this, [this] {
                holdingBeat_ = false;
                refresh();
            });
        }
    }
    refresh();
}

void NotchStrip::discardCountChanged(long long count) {
    // Brought level with the source before refresh(), so the look no longer sees an unseen
    // discard.
    seenDiscards_ = count;
    collapse();
    refresh();
}

void NotchStrip::tick() {
    auto& d = s_.dictation;
    const NotchPhase phase = d.phase();
    const bool idle = phase.kind == NotchPhase::Kind::idle;
    // Covers a completion look that has no timer of its own running; while completionTask_ is
    // active, the timer retires it.
    if (idle && (d.hasTranscripts() || d.hasRewritten()) && !hasReportedCompletion_ && !completionTask_.active() &&
        NotchStates::isCompletion(look_)) {
        retireCompletion();
    }
    if (phase.kind == NotchPhase::Kind::failed) {
        failureSeconds_ += 1;
        // The fifth tick in the failed phase clears the failure and folds the strip.
        if (failureSeconds_ >= 5) {
            d.setPhaseIdle();
            collapse();
        }
    } else {
        failureSeconds_ = 0;
    }
    if (root_.isCopiedNotice) {
        copiedSeconds_ += 1;
        if (copiedSeconds_ >= 5) {
            collapse();
            call(root_.onCopiedDone);
        }
    } else {
        copiedSeconds_ = 0;
    }
    // Asks for the phase again instead of using the copy, because the failure branch may just have
    // made it idle; that same tick then counts as the first idle second.
    if (d.phase().kind != NotchPhase::Kind::idle || root_.isPointerOver || root_.learnedNotice) {
        idleSeconds_ = 0;
    } else {
        idleSeconds_ += 1;
        const bool languageNotice = s_.spokenLanguages && s_.spokenLanguages->hasNotice();
        // A shown selection or a language notice holds the strip open. The count goes on
        // meanwhile, so the strip folds at the next tick after they end.
        if (idleSeconds_ >= 10 && !selectionShown_ && !languageNotice) hasCollapsed_ = true;
    }
    // Quiet, so a tick that moves nothing does not repaint.
    refresh(true);
}

// Each call starts the five seconds afresh. The end is only reported through onLearnedDone; the
// notice stays in root_ until setRoot() brings a new one.
void NotchStrip::startLearnedTimer() {
    learnedTask_ = s_.clock.after(5s, this, [this] {
        learnedTask_ = {};
        call(root_.onLearnedDone);
    });
}

void NotchStrip::pointerChanged() {
    // Any change cancels the pending fold, so coming back in time keeps the strip open.
    leaveTask_.cancel();
    const bool idle = s_.dictation.phase().kind == NotchPhase::Kind::idle;
    if (!root_.isPointerOver) {
        if (selectionShown_) return;
        const bool menus = root_.isToneMenuOpen || translationListOpen();
        std::chrono::milliseconds delay;
        // An open tone menu or translation list allows five seconds to return, a resting look 1.8
        // seconds, and other looks start no timer.
        if (menus) delay = 5000ms;
        else if (NotchStates::isResting(look_)) delay = 1800ms;
        else return;
        leaveTask_ = s_.clock.after(delay, this, [this, menus] {
            // Checked again because a selection may have been shown while the timer ran.
            if (selectionShown_) return;
            if (menus) {
                call(root_.onToneMenuDismiss);
                closeTranslationList();
            }
            collapse();
            refresh();
        });
    } else if (root_.hasSelection && idle) {
        // Pointing at an idle strip while text is selected unfolds it and restarts the idle count.
        hasCollapsed_ = false;
        selectionShown_ = true;
        idleSeconds_ = 0;
    }
}

void NotchStrip::selectionChanged() {
    // A new selection is not shown until the pointer is over the strip, and a cleared one stops
    // holding the strip open.
    selectionShown_ = false;
    if (!root_.hasSelection) return;
    const bool idle = s_.dictation.phase().kind == NotchPhase::Kind::idle;
    if (root_.isPointerOver && idle) {
        hasCollapsed_ = false;
        selectionShown_ = true;
        idleSeconds_ = 0;
    } else if (!root_.isPointerOver && !hasCollapsed_ && idle && !root_.learnedNotice && !root_.isCopiedNotice) {
        // Text selected with the pointer elsewhere folds an open idle strip, unless a learned or
        // copied notice is up.
        collapse();
    }
}

void NotchStrip::setMicMenuOpen(bool open) {
    // Makes repeated calls harmless: a second open does not start another click watch, and nested
    // closes stop here.
    if (open == isMicMenuOpen_) return;
    isMicMenuOpen_ = open;
    if (open) {
        if (s_.monitor) {
            QPointer<NotchStrip> self(this);
            // The handle keeps the watch on clicks outside the strip, and resetting it in
            // stopOutsideClickWatch() ends it.
            outsideClickWatch_ = s_.monitor->watchClicks([self] {
                if (self) self->setMicMenuOpen(false);
            });
        }
    } else {
        stopOutsideClickWatch();
    }
    refresh();
}

void NotchStrip::stopOutsideClickWatch() { outsideClickWatch_.reset(); }

void NotchStrip::toggleMicMenu() {
    // The tone menu is asked to close first, so the two menus do not stay open together.
    if (root_.isToneMenuOpen) call(root_.onToneMenuDismiss);
    setMicMenuOpen(!isMicMenuOpen_);
}

void NotchStrip::pickMic(const speech::AudioInputDevice& device) {
    speech::Microphones::setChosenUID(s_.defaults, device.uid);
    // Comes after the choice is stored, so the refresh cannot work from the old one.
    if (auto* m = s_.dictation.microphones()) m->refresh();
    setMicMenuOpen(false);
}

}  // namespace orvelle::notch
