/*
 * Connects the strip's panel with the dictation controller, the correction watcher, the
 * spoken-language notices and the dictionary service. Construction builds the panel over the phase
 * source and fills in callbacks on these objects; the destructor takes the shared ones out again.
 * Text that lands opens a correction window, rules found there are sent to the dictionary one at a
 * time, and the ids that come back are kept so that the latest batch can be undone. The model's
 * session and availability events decide when the panel is shown, collapsed or hidden.
 */
#include "app/AppNotchWiring.h"

#include "app/AppLog.h"
#include "app/AppNotchDictation.h"
#include "app/AppModel.h"
#include "core/APIErrorLog.h"
#include "dictation/Dictation.h"
#include "dictionary/DictionaryService.h"
#include "input/text/CorrectionWatcher.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPanelSurface.h"
#include "telemetry/TelemetryStack.h"

#include <QPointer>

namespace orvelle::app {

namespace {
const QString correctionsSource = QStringLiteral("Corrections");
}

// The progress of one call to learnCorrectedWords, shared by the continuations that work through
// it. next is the index of the rule to send next; ids and words grow together and hold only the
// rules the service accepted.
struct AppNotchWiring::Batch {
    std::vector<CorrectionRule::Rule> rules;
    QString appId;
    std::size_t next = 0;
    QStringList ids;
    QStringList words;
};

// source_ is built in the initializer list because the panel's services take a reference to it.
// The callbacks below are plain slots: assigning one replaces whatever was there.
AppNotchWiring::AppNotchWiring(AppModel& model, dictation::Dictation& controller, dictionary::DictionaryService& learnedWords,
                               const AppNotchDesktop& desktop, QObject* parent)
    : QObject(parent),
      model_(model),
      controller_(controller),
      learnedWords_(learnedWords),
      corrections_(desktop.corrections),
      source_(std::make_unique<AppNotchDictation>(controller, desktop.microphones)) {
    model.hooks().record<9>(QStringLiteral("AppNotchDesktop"), desktop);
    panel_ = std::make_unique<notch::NotchPanel>(model.hooks().note<13>(QStringLiteral("NotchPanel::Services"), notch::NotchPanel::Services{
        .clock = model.clock(),
        .defaults = model.defaults(),
        .dictation = *source_,
        .measurer = desktop.measurer,
        .screens = desktop.screens,
        .screenInfo = desktop.screenInfo,
        .monitor = desktop.monitor,
        .selection = desktop.selection,
        .translation = model.translation(),
        .spokenLanguages = model.spokenLanguages(),
        .settings = model.settings(),
        .makePanel = desktop.makePanel,
        .makeCoachMark = desktop.makeCoachMark,
    }));

    // The pointer turns null when this object is gone, so a callback that outlives it does
    // nothing. The helper wraps callbacks without arguments; those with arguments make the same
    // test themselves.
    QPointer<AppNotchWiring> self(this);
    const auto weak = [self](auto fn) {
        return [self, fn] {
            if (self) fn(*self);
        };
    };

    // The controller's events.
    controller_.onTextLanded = [self](const QString& text) {
        if (self) self->corrections_.open(text);
    };
    // A new utterance ends the watch on the previous text and takes down the notices that belonged
    // to it, so an edit made from here on is not read as a correction of the old text.
    controller_.onCaptureBegan = weak([](AppNotchWiring& w) {
        w.corrections_.close(input::CorrectionWatcher::CloseReason::replaced);
        w.panel_->clearLearnedNotice();
        if (w.panel_->isCopiedNotice()) w.panel_->dropCopiedNotice();
    });
    controller_.onCopiedToClipboard = [self](bool intoTerminal) {
        if (self) self->panel_->raiseCopiedNotice(intoTerminal);
    };
    // Only availability is asked, not whether a session runs, so a failure can bring the strip up
    // after the session has ended.
    controller_.onFailure = weak([](AppNotchWiring& w) {
        if (w.model_.isNotchAvailable()) w.panel_->show();
    });

    // The correction watcher: rules become dictionary words, the rest is recorded.
    corrections_.onRules = [self](const std::vector<CorrectionRule::Rule>& rules, const QString& appId) {
        if (self) self->learnCorrectedWords(rules, appId);
    };
    corrections_.onRefusal = [self](CorrectionRule::Refusal refusal, const std::optional<QString>& mistake,
                                     const std::optional<QString>& correction, const QString& appId) {
        if (!self) return;
        // A mistake "teh" without a correction reads "teh → ?". Without a mistake the text is "no
        // pair found", whatever the correction holds.
        const QString pair = mistake ? *mistake + QStringLiteral(" → ") + correction.value_or(QStringLiteral("?"))
                                     : QStringLiteral("no pair found");
        APIErrorLog::record(correctionsSource,
                            QStringLiteral("no rule (") + toString(refusal) + QStringLiteral("): ") + pair,
                            appId, self->model_.clock().wallNow());
    };
    corrections_.onAbandoned = [self](const QString& reason, const QString& appId) {
        if (!self) return;
        APIErrorLog::record(correctionsSource, QStringLiteral("edit dropped before Enter — ") + reason, appId,
                            self->model_.clock().wallNow());
    };

    // The strip's buttons.
    panel_->onMic = weak([](AppNotchWiring& w) {
        if (w.model_.isHotKeyAvailable()) w.controller_.beginFromClick();
    });
    panel_->onOptimise = weak([](AppNotchWiring& w) { w.controller_.optimiseSelection(); });
    panel_->onUndo = weak([](AppNotchWiring& w) { w.controller_.undoRewrite(); });
    // The phase watch lets go of the hold only when the phase leaves listening. The explicit call
    // here, as in onDiscard, covers the button being pressed in another phase, so abandonHold can
    // run twice for one press.
    panel_->onComplete = weak([](AppNotchWiring& w) {
        w.controller_.endUtterance(std::nullopt);
        w.abandonHold();
    });
    panel_->onDiscard = weak([](AppNotchWiring& w) {
        w.controller_.discard();
        w.abandonHold();
    });
    panel_->onUndoLearned = weak([](AppNotchWiring& w) { w.undoLearnedWord(); });
    // The choice is only reported to telemetry here; previous is empty when there was no earlier
    // tone.
    panel_->onToneSelected = [self](const QString& name, const std::optional<QString>& previous) {
        if (self) self->model_.telemetry().app.toneSelected(name, previous, ToneSource::notch);
    };

    // The spoken-language notices show in the strip.
    model_.spokenLanguages().onNotice = [self](const QString& text) {
        if (self) self->panel_->showLearnedNotice(text);
    };
    model_.spokenLanguages().onNoticeDone = weak([](AppNotchWiring& w) {
        w.panel_->clearLearnedNotice();
        w.panel_->showCollapsed();
    });

    // The phase watch: an utterance that leaves listening while the key is still held (the strip's
    // buttons, a failure, the controller's own end) lets go of the hold, so the next press starts anew.
    connect(source_.get(), &notch::NotchDictationSource::phaseChanged, this,
            [this](const notch::NotchPhase& before, const notch::NotchPhase&) {
                // Only the old phase counts, so every way out of listening is covered, failure
                // included.
                if (before.kind == notch::NotchPhase::Kind::listening) abandonHold();
                refreshVisible();
            });
}

// The controller, the watcher and the language settings are held by reference and may live on. The
// guard pointer turns null only in QObject's own destructor, after this class's members are gone,
// so the callbacks are removed by hand before the panel they use is destroyed.
AppNotchWiring::~AppNotchWiring() {
    controller_.onTextLanded = nullptr;
    controller_.onCaptureBegan = nullptr;
    controller_.onCopiedToClipboard = nullptr;
    controller_.onFailure = nullptr;
    model_.spokenLanguages().onNotice = nullptr;
    model_.spokenLanguages().onNoticeDone = nullptr;
    corrections_.onRules = nullptr;
    corrections_.onRefusal = nullptr;
    corrections_.onAbandoned = nullptr;
    // The panel reads the source until it is gone.
    panel_.reset();
}

void AppNotchWiring::abandonHold() {
    model_.pushToTalk().abandonHold();
}

void AppNotchWiring::shortcutPressed() {
    if (model_.isNotchAvailable()) panel_->show();
}

void AppNotchWiring::refreshVisible() {
    // The panel may have no window yet, so that is tested before its visibility. A hidden strip is
    // left alone, and this call never shows it.
    if (panel_->panel() && panel_->panel()->isVisible()) panel_->update();
}

void AppNotchWiring::sessionStarted() {
    // Both conditions are needed: during onboarding a session can start without the strip
    // appearing.
    if (model_.isNotchAvailable() && model_.defaults().boolean(QStringLiteral("mac.onboarding.complete")))
        panel_->showCollapsed();
}

void AppNotchWiring::sessionEnded() { panel_->hide(); }

void AppNotchWiring::notchAvailabilityChanged(bool available) {
    if (available) {
        // Unlike sessionStarted, this does not ask for finished onboarding, so onboarding itself
        // can bring the strip up by making it available.
        if (model_.isRunning()) panel_->showCollapsed();
        return;
    }
    ORV_LOG(appStrip) << "strip closed — outside onboarding's teaching screens";
    panel_->hide();
}

void AppNotchWiring::showStripIfRunning() {
    if (!model_.isRunning() || !model_.isNotchAvailable()) return;
    panel_->showExpanded();
}

// One word is named, any other number is only counted. An empty list would read "Added 0 words",
// but finishBatch returns before that.
QString AppNotchWiring::learnedNotice(const QStringList& words) {
    if (words.size() == 1) return QStringLiteral("Added “") + words.front() + QStringLiteral("” to your Dictionary");
    return QStringLiteral("Added ") + QString::number(words.size()) + QStringLiteral(" words to your Dictionary");
}

// Each call gets its own Batch, so two batches can be under way at once without mixing their ids.
void AppNotchWiring::learnCorrectedWords(const std::vector<CorrectionRule::Rule>& rules, const QString& appId) {
    if (rules.empty()) return;
    auto batch = std::make_shared<Batch>();
    batch->rules = rules;
    batch->appId = appId;
    learnNext(std::move(batch));
}

// Sends one rule and calls itself again from the answer, so calls within a batch never overlap and
// the ids keep the order of the rules.
void AppNotchWiring::learnNext(std::shared_ptr<Batch> batch) {
    if (batch->next >= batch->rules.size()) return finishBatch(*batch);
    // next moves on before the call, so a rule that fails is not retried. With four rules it runs
    // from 0 to 4, and the fifth entry finishes the batch. The rule is copied for use in the
    // continuation.
    const CorrectionRule::Rule rule = batch->rules[batch->next++];
    // The correction goes first and what was heard second: the rule "their" to "there" becomes
    // learn("there", "their").
    learnedWords_.learn(rule.correction, rule.mistake)
        .then(this, [this, batch, rule](services::ControlPlaneResult<dictionary::DictionaryWord> result) {
            if (result) {
                batch->ids.append(result->id);
                batch->words.append(rule.correction);
                const bool live = model_.defaults().boolean(QStringLiteral("mac.onboarding.complete"));
                model_.telemetry().telemetry.track(TelemetryEvent::dictionaryWordAdded(
                    live ? TelemetryContext::live : TelemetryContext::tutorial, DictionarySource::notch));
                // Success makes both sides known to the watcher, a 422 only the correction. After
                // any other failure neither is added, so the same correction can still be learned
                // later.
                corrections_.addKnownWord(CorrectionRule::normalizedPhrase(rule.mistake));
                corrections_.addKnownWord(CorrectionRule::normalizedPhrase(rule.correction));
            } else if (result.error().kind() == services::ControlPlaneFailure::Kind::unexpectedStatus &&
                       result.error().status() == 422) {
                // The service declined to keep the word: do not offer it again.
                corrections_.addKnownWord(CorrectionRule::normalizedPhrase(rule.correction));
                ORV_LOG(appStrip) << "correction not worth keeping — " << batch->appId;
            } else {
                APIErrorLog::record(correctionsSource,
                                    QStringLiteral("could not learn ") + rule.correction + QStringLiteral(" (heard as ") +
                                        rule.mistake + QStringLiteral(")"),
                                    batch->appId + QStringLiteral(" · ") + result.error().errorDescription(),
                                    model_.clock().wallNow());
            }
            learnNext(batch);
        });
}

// A batch that learned nothing leaves lastLearnedIDs_ as it was, so undo still refers to the
// earlier batch. Otherwise the new ids replace the old ones and are not added to them.
void AppNotchWiring::finishBatch(const Batch& batch) {
    if (batch.ids.isEmpty()) return;
    lastLearnedIDs_ = batch.ids;
    emit lastLearnedIDsChanged();
    panel_->showLearnedNotice(learnedNotice(batch.words));
}

void AppNotchWiring::undoLearnedWord() {
    // The ids are taken out before any request is sent, so a second undo finds an empty list and
    // removes nothing twice. They are not put back when a removal fails.
    auto ids = std::make_shared<QStringList>(std::exchange(lastLearnedIDs_, {}));
    if (!ids->isEmpty()) emit lastLearnedIDsChanged();
    panel_->clearLearnedNotice();
    panel_->showCollapsed();
    removeNext(std::move(ids));
}

// Removes one id per call and goes on from the answer until the list is empty. A failure is
// recorded and does not stop the rest.
void AppNotchWiring::removeNext(std::shared_ptr<QStringList> ids) {
    if (ids->isEmpty()) return;
    const QString id = ids->takeFirst();
    learnedWords_.remove(id).then(this, [this, ids](services::ControlPlaneResult<services::Done> result) {
        if (!result)
            APIErrorLog::record(correctionsSource, QStringLiteral("could not undo a learned word"),
                                result.error().errorDescription(), model_.clock().wallNow());
        removeNext(ids);
    });
}

}  // namespace orvelle::app
