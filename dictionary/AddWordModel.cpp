/*
 * Holds what the user types and picks while adding a word, and turns one confirmed add into a
 * telemetry event, a close request and a toast. Edits go through setters that signal changed()
 * when the value differs, and the dictionary model's adding and failure signals are passed on as
 * that same signal, so one connection is enough to follow the state. add() hands the work to
 * DictionaryModel and finishes in a callback that may run after this object has been destroyed. A
 * failed add emits nothing here: the message stays in DictionaryModel::addFailure.
 */
#include "dictionary/AddWordModel.h"

#include "core/TelemetryEvent.h"
#include "core/UserDefaults.h"
#include "dictionary/DictionaryTexts.h"
#include "ui/ToastCenter.h"
#include "ui/TextUnits.h"

namespace orvelle::dictionary {

const QStringList AddWordModel::categories = {QStringLiteral("People"), QStringLiteral("Projects"),
                                              QStringLiteral("Organisation"), QStringLiteral("Jargon")};

AddWordModel::AddWordModel(DictionaryModel& model, ui::ToastCenter* toasts, UserDefaults& defaults, Track track,
                           QObject* parent)
    : QObject(parent), model_(model), toasts_(toasts), defaults_(defaults), track_(std::move(track)) {
    connect(&model_, &DictionaryModel::isAddingChanged, this, &AddWordModel::changed);
    connect(&model_, &DictionaryModel::addFailureChanged, this, &AddWordModel::changed);
}

void AddWordModel::setWord(const QString& word) {
    if (word_ == word) return;
    word_ = word;
    emit changed();
}

void AddWordModel::setCategory(const QString& category) {
    if (category_ == category) return;
    category_ = category;
    emit changed();
}

void AddWordModel::appear(const QString& initialWord) {
    if (word_.isEmpty()) setWord(initialWord);
}

bool AddWordModel::canAdd() const { return !ui::TextUnits::trimSpacesAndTabs(word_).isEmpty(); }

void AddWordModel::close() {
    emit closeRequested();
}

void AddWordModel::add() {
    // A second press during a running add stops here, because isAddEnabled() is false while the
    // model is adding.
    if (!isAddEnabled()) return;
    // The add outlives the dialog: when it succeeds after the dialog closed, the event and toast still go.
    QPointer<AddWordModel> self(this);
    const QString typed = word_;
    // The callback holds the defaults by plain pointer, so they must outlive a pending add; the
    // toast centre may go earlier, and then the toast is skipped.
    UserDefaults* defaults = &defaults_;
    QPointer<ui::ToastCenter> toasts = toasts_;
    Track track = track_;
    model_.add(typed, category_, [self, typed, defaults, toasts, track](bool ok) {
        if (!ok) return;
        const auto context = defaults->boolean(QStringLiteral("mac.onboarding.complete")) ? TelemetryContext::live
                                                                                          : TelemetryContext::tutorial;
        if (track) track(TelemetryEvent::dictionaryWordAdded(context, DictionarySource::appScreen));
        const QString word = ui::TextUnits::trimSpacesAndTabs(self ? self->word_ : typed);
        // The word is copied out before closing, since a listener to closeRequested may delete
        // this object.
        if (self) self->close();
        if (toasts) toasts->showDone(DictionaryTexts::addedToast(word));
    });
}

}  // namespace orvelle::dictionary
