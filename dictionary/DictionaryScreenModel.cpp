/*
 * Holds the ticked ids and the clean-up flag, and passes removals, reloads and query changes to
 * the dictionary model with a callback for the outcome. A failure becomes a toast carrying a
 * closure that calls the same method again, so a retry takes the same path as the first try; only
 * removals also report success. Ticks are stored by id, but questions about them are answered
 * against the words visible at that moment.
 */
#include "dictionary/DictionaryScreenModel.h"

#include "dictionary/DictionaryTexts.h"
#include "ui/ToastCenter.h"

namespace orvelle::dictionary {

DictionaryScreenModel::DictionaryScreenModel(DictionaryModel& model, ui::ToastCenter* toasts, QObject* parent)
    : QObject(parent), model_(model), toasts_(toasts) {}

QList<DictionaryWord> DictionaryScreenModel::selectedWords() const {
    QList<DictionaryWord> out;
    for (const DictionaryWord& w : model_.visibleWords())
        if (selection_.contains(w.id)) out.append(w);
    return out;
}

bool DictionaryScreenModel::allVisibleSelected() const {
    const auto visible = model_.visibleWords();
    // The result of selectedWords() is a subset of the visible words, so equal sizes mean equal
    // sets. Without the empty check, 0 == 0 would make an empty list count as fully ticked.
    return !visible.isEmpty() && selectedWords().size() == visible.size();
}

bool DictionaryScreenModel::isSelectionMixed() const { return !selectedWords().isEmpty() && !allVisibleSelected(); }

DictionaryScreenModel::CleanUpArea DictionaryScreenModel::cleanUpArea() const {
    // A running removal outranks clean-up mode, even if that mode is entered again meanwhile.
    if (model_.isClearing()) return CleanUpArea::removing;
    if (isSelecting_) return CleanUpArea::selecting;
    // However many of the words the search hides.
    if (model_.phase().isLoaded() && !model_.phase().words.isEmpty()) return CleanUpArea::offer;
    return CleanUpArea::nothing;
}

void DictionaryScreenModel::toggleSelection(const QString& id) {
    // QSet::remove returns false when the id was not ticked, and only then is it inserted.
    if (!selection_.remove(id)) selection_.insert(id);
    emit selectionChanged();
}

void DictionaryScreenModel::toggleSelectAll() {
    // Read before the loop, because each change to the selection could flip the answer halfway.
    // With one of two words ticked, this call ticks both and the next unticks both.
    const bool all = allVisibleSelected();
    for (const DictionaryWord& w : model_.visibleWords()) {
        if (all) selection_.remove(w.id);
        else selection_.insert(w.id);
    }
    emit selectionChanged();
}

void DictionaryScreenModel::enterCleanUp() {
    if (isSelecting_) return;
    isSelecting_ = true;
    emit selectionChanged();
}

void DictionaryScreenModel::leaveCleanUp() {
    // Ticks can exist outside clean-up mode, as toggleSelection does not check it, so both must be
    // clear before the call can be skipped.
    if (!isSelecting_ && selection_.isEmpty()) return;
    isSelecting_ = false;
    selection_.clear();
    emit selectionChanged();
}

void DictionaryScreenModel::failed(const QString& text, std::function<void()> again) {
    if (toasts_) toasts_->showFailure(text, std::move(again));
}

void DictionaryScreenModel::done(const QString& text) {
    if (toasts_) toasts_->showDone(text);
}

void DictionaryScreenModel::removeWord(const DictionaryWord& word) {
    model_.remove(word, [this, word](bool ok) {
        if (ok) done(DictionaryTexts::removedWordToast(word.word));
        else failed(DictionaryTexts::removeWordFailedToast(word.word), [this, word] { removeWord(word); });
    });
}

void DictionaryScreenModel::confirmRemoveSelected() {
    // Must come before leaveCleanUp, which clears the ticks and would leave nothing to remove.
    const QList<DictionaryWord> words = selectedWords();
    leaveCleanUp();
    removeWords(words);
}

void DictionaryScreenModel::removeWords(const QList<DictionaryWord>& words) {
    const qsizetype total = words.size();
    // The refusals arrive as ids, so the full words are captured to rebuild the list for a retry,
    // which then counts its total afresh.
    model_.clear(words, [this, words, total](QStringList refused) {
        const qsizetype failedCount = refused.size();
        const QString text = DictionaryTexts::removedWordsToast(failedCount, total);
        if (failedCount == 0) return done(text);
        // Only the words that stayed are tried again: the others are gone.
        QList<DictionaryWord> remaining;
        for (const DictionaryWord& w : words)
            if (refused.contains(w.id)) remaining.append(w);
        failed(text, [this, remaining] { removeWords(remaining); });
    });
}

void DictionaryScreenModel::reloadList() {
    model_.reload([this](bool ok) {
        if (!ok) failed(DictionaryTexts::refreshFailedToast, [this] { reloadList(); });
    });
}

void DictionaryScreenModel::requery(std::optional<DictionarySort> sort, DictionaryModel::FilterChange kind,
                                    DictionaryModel::FilterChange source) {
    model_.requery(sort, kind, source, [this, sort, kind, source](bool ok) {
        if (!ok) failed(DictionaryTexts::requeryFailedToast, [this, sort, kind, source] { requery(sort, kind, source); });
    });
}

void DictionaryScreenModel::retry() { model_.retry(); }

}  // namespace orvelle::dictionary
