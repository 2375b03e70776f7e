/*
 * Carries one selection translation from reading to outcome. The text is read directly or, in
 * Google Docs, by copying; it then goes to the translator, and the answer is typed over the
 * selection or put on the clipboard if the focus has moved. Each path ends in finish, which shows
 * the outcome for a short time. The steps may answer late, so each callback holds the run weakly
 * and goes on only while that run is still the current one.
 */
#include "settingsmodels/Translation.h"

#include "settingsmodels/SelectionReader.h"
#include "settingsmodels/SelectionTypist.h"
#include "settingsmodels/SettingsLog.h"

#include <QPointer>

// Translating the text selected in another application, in place.
namespace orvelle::settingsmodels {

// One selection translation on its way: the language, the field it was read from and the request.
struct Translation::Run {
    TranslationLanguage language;
    std::unique_ptr<FocusMark> focus;
    Async<TranslationResult> pending;
    TimerHandle watchdog;
};

void Translation::translateSelection(const QString& code) {
    // Set both while a translation runs and while its outcome shows, so this one check covers
    // both.
    if (selectionWork_) return;
    const auto language = TranslationLanguage::find(code);
    if (!language) return;
    setListOpen(false);
    setSelectionWork(SelectionWork::translating(*language));

    auto run = std::make_shared<Run>();
    run->language = *language;
    run_ = run;
    // The field is remembered with the selection, so the answer is typed only where it was asked for.
    run->focus = reader_.markFocus();
    const auto selected = reader_.readSelectedText();
    if (selected && !selected->isEmpty()) {
        translateText(run, *selected);
        return;
    }
    if (reader_.isFocusedInGoogleDocs()) {
        QPointer<Translation> self(this);
        std::weak_ptr<Run> weak = run;
        // The copy may be answered later, even after this object is gone, hence the weak
        // references. The run check drops an answer that belongs to a run already over.
        reader_.readHighlightByCopying([self, weak](std::optional<QString> copied) {
            const auto run = weak.lock();
            if (!self || !run || self->run_ != run) return;
            if (copied && !copied->isEmpty()) {
                self->translateText(run, *copied);
                return;
            }
            ORV_LOG_ERROR(selectionTranslation) << "selection translation — nothing could be read";
            self->finish(run, SelectionWork::failed());
        });
        return;
    }
    ORV_LOG_ERROR(selectionTranslation) << "selection translation — nothing could be read";
    finish(run, SelectionWork::failed());
}

void Translation::translateText(const std::shared_ptr<Run>& run, const QString& text) {
    if (!translator) {
        ORV_LOG_ERROR(selectionTranslation) << "selection translation — no connection to translate with";
        finish(run, SelectionWork::failed());
        return;
    }
    const QMap<QString, QString> styles = languageStyles_ ? languageStyles_() : QMap<QString, QString>{};
    run->pending = translator(text, run->language.id, styles);
    // The run owns `pending`, so a shared_ptr held by its continuation would form a cycle.
    std::weak_ptr<Run> weak = run;
    // Armed before `then` is attached, so an answer that is already there finds the watchdog to
    // cancel.
    run->watchdog = clock_.after(translatorTimeout, this, [this, weak] {
        const auto run = weak.lock();
        if (!run || run_ != run) return;
        ORV_LOG_ERROR(selectionTranslation) << "selection translation failed: the translation took too long";
        const auto pending = run->pending;
        // Finishing first clears run_, so anything that cancelling sets off finds no current run
        // and is ignored.
        finish(run, SelectionWork::failed());
        pending.cancel();
    });
    run->pending.then(this, [this, weak](TranslationResult result) {
        const auto run = weak.lock();
        if (!run || run_ != run) return;
        run->watchdog.cancel();
        if (!result) {
            ORV_LOG_ERROR(selectionTranslation) << "selection translation failed: " << result.error();
            finish(run, SelectionWork::failed());
            return;
        }
        deliver(run, *result);
    });
}

void Translation::deliver(const std::shared_ptr<Run>& run, const QString& answer) {
    if (answer.isEmpty()) {
        ORV_LOG_ERROR(selectionTranslation) << "selection translation — the application would not take the write";
        finish(run, SelectionWork::failed());
        return;
    }
    // A missing focus mark counts as moved focus: without it nothing shows that the answer would
    // land in the right field.
    if (!run->focus || !run->focus->stillFocused()) {
        typist_.copyToClipboard(answer);
        ORV_LOG_ERROR(selectionTranslation) << "selection translation — the focus moved; the translation is on the clipboard";
        finish(run, SelectionWork::copied(run->language));
        return;
    }
    QPointer<Translation> self(this);
    std::weak_ptr<Run> weak = run;
    typist_.insertText(answer, [self, weak](bool typed) {
        const auto run = weak.lock();
        if (!self || !run || self->run_ != run) return;
        if (!typed) {
            ORV_LOG_ERROR(selectionTranslation) << "selection translation — the application would not take the write";
            self->finish(run, SelectionWork::failed());
            return;
        }
        // Called before finish, so the callback still sees the work as translating.
        if (self->onSelectionUsed) self->onSelectionUsed();
        self->finish(run, SelectionWork::landed(run->language));
    });
}

void Translation::finish(const std::shared_ptr<Run>& run, const SelectionWork& outcome) {
    // Cleared before the outcome shows, so a late callback of this run is dropped. The caller's
    // own shared_ptr keeps the run alive until finish returns.
    if (run_ == run) run_.reset();
    showSelectionOutcome(outcome);
}

void Translation::showSelectionOutcome(const SelectionWork& outcome) {
    setSelectionWork(outcome);
    outcomeTimer_ = clock_.after(outcomeDuration, this, [this, outcome] {
        // Clears only the outcome it was started for, not other work that has replaced it
        // meanwhile.
        if (selectionWork_ == outcome) setSelectionWork(std::nullopt);
    });
}

}  // namespace orvelle::settingsmodels
