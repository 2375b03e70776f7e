/*
 * Holds what the history page shows beyond the records themselves and carries out its commands.
 * prepareModel() makes the list model, and disappear() only marks it as stale so that the next
 * prepareModel() replaces it. Destructive commands go in two steps: an ask call sets a pending
 * question and signals, and the matching confirm call clears it before acting. Deletions report
 * through toasts whose retry shares ownership of the list model, so it still works after the page
 * has moved on to another one.
 */
#include "screens/HistoryScreenModel.h"

#include "ui/ToastCenter.h"

#include <QClipboard>
#include <QGuiApplication>

namespace orvelle::screens {

using storage::HistoryListModel;

void HistoryScreenEnvironment::copyToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

std::shared_ptr<HistoryListModel> HistoryScreenEnvironment::makeListModel() const {
    // Comes before storeFor so that the store opens on migrated data. It runs for each list model
    // made, so it has to bear being repeated.
    if (migrateLegacyHistory) migrateLegacyHistory();
    std::shared_ptr<storage::HistoryStore> store;
    // With nobody signed in the store stays null and the list model is still made; the page then
    // shows as unavailable.
    if (currentUserID && storeFor)
        if (const auto user = currentUserID()) store = storeFor(*user);
    return std::make_shared<HistoryListModel>(std::move(store));
}

HistoryScreenModel::HistoryScreenModel(Clock& clock, HistoryScreenEnvironment environment, ui::ToastCenter* toasts,
                                             QObject* parent)
    : QObject(parent), clock_(clock), env_(std::move(environment)), toasts_(toasts) {}

void HistoryScreenModel::prepareModel() {
    if (model_ && !left_) {
        model_->loadIfNeeded();
        return;
    }
    if (left_) {
        // Shown again after leaving: a new screen, out of clean-up mode, over the history as it is now.
        left_ = false;
        selecting_ = false;
        selection_.clear();
        searchFocused_ = false;
        // Deletions and retries still running hold the model they started on.
        if (model_) disconnect(model_.get(), nullptr, this, nullptr);
    }
    model_ = env_.makeListModel();
    connect(model_.get(), &HistoryListModel::phaseChanged, this, &HistoryScreenModel::stateChanged);
    // Comes before loading, so that the page has already been rebuilt when the new model's phase
    // changes arrive.
    emit modelChanged();
    model_->loadIfNeeded();
}

void HistoryScreenModel::disappear() { left_ = true; }

std::vector<HistoryScreenModel::Record> HistoryScreenModel::visibleRecords() const {
    std::vector<Record> out;
    if (!model_) return out;
    for (auto& section : model_->sections())
        for (auto& r : section.records) out.push_back(std::move(r));
    return out;
}

// Ticks count only while their record is visible. Ids hidden by a search or gone from the history
// stay in selection_ but are left out here, and so out of the counts and the removal.
std::vector<HistoryScreenModel::Record> HistoryScreenModel::selectedRecords() const {
    std::vector<Record> out;
    for (auto& r : visibleRecords())
        if (selection_.contains(r.id)) out.push_back(std::move(r));
    return out;
}

bool HistoryScreenModel::isPartlySelected() const {
    const auto selected = selectedRecords().size();
    return selected > 0 && selected != visibleRecords().size();
}

bool HistoryScreenModel::allVisibleSelected() const {
    const auto visible = visibleRecords().size();
    return visible > 0 && selectedRecords().size() == visible;
}

HistoryScreenModel::CleanUpSlot HistoryScreenModel::cleanUpSlot() const {
    if (selecting_) return CleanUpSlot::removeAndLeave;
    if (model_ && model_->phase().kind == HistoryListModel::Phase::Case::loaded && !model_->phase().records.empty())
        return CleanUpSlot::cleanUp;
    return CleanUpSlot::none;
}

void HistoryScreenModel::setSearchFocused(bool focused) {
    if (searchFocused_ == focused) return;
    searchFocused_ = focused;
    emit stateChanged();
}

void HistoryScreenModel::setSearch(const QString& text) {
    if (model_) model_->setSearch(text);
}

void HistoryScreenModel::askToDelete(const Record& record) {
    confirmingDelete_ = record;
    emit stateChanged();
}

void HistoryScreenModel::dismissDelete() {
    if (!confirmingDelete_) return;
    confirmingDelete_.reset();
    emit stateChanged();
}

void HistoryScreenModel::confirmDelete() {
    if (!confirmingDelete_) return;
    // A copy, because dismissDelete() resets the optional it comes from.
    const Record record = *confirmingDelete_;
    dismissDelete();
    deleteRecord(model_, toasts_, record);
}

// The retry captures its arguments by value: the shared pointer keeps the list model alive, while
// the weak toast pointer turns null with its centre. A missing model counts as a failure, and each
// failed retry offers another.
void HistoryScreenModel::deleteRecord(const std::shared_ptr<HistoryListModel>& model, QPointer<ui::ToastCenter> toasts,
                                         const Record& record) {
    const bool ok = model && model->deleteRecord(record);
    if (!toasts) return;
    if (ok) toasts->showDone(QStringLiteral("Dictation deleted"));
    else
        toasts->showFailure(QStringLiteral("Couldn’t delete that dictation"),
                            [model, toasts, record] { deleteRecord(model, toasts, record); });
}

void HistoryScreenModel::copy(const Record& record) {
    if (env_.copyText) env_.copyText(record.response);
    if (toasts_) toasts_->showDone(QStringLiteral("Copied"));
}

void HistoryScreenModel::beginSelection() {
    if (selecting_) return;
    selecting_ = true;
    emit stateChanged();
}

void HistoryScreenModel::endSelection() {
    if (!selecting_ && selection_.isEmpty()) return;
    selecting_ = false;
    selection_.clear();
    emit stateChanged();
}

void HistoryScreenModel::toggleSelection(const Record& record) {
    if (!selection_.remove(record.id)) selection_.insert(record.id);
    emit stateChanged();
}

void HistoryScreenModel::toggleSelectAll() {
    const auto visible = visibleRecords();
    // Decided once before the loop, because the answer changes as ids go in and out. With a and c
    // visible and b ticked but hidden, the first call gives {a, b, c} and the next leaves {b}.
    const bool clear = allVisibleSelected();
    for (const auto& r : visible) {
        if (clear) selection_.remove(r.id);
        else selection_.insert(r.id);
    }
    emit stateChanged();
}

void HistoryScreenModel::askToRemoveSelected() {
    if (selectedRecords().empty()) return;
    confirmingRemoveSelected_ = true;
    emit stateChanged();
}

void HistoryScreenModel::dismissRemoveSelected() {
    if (!confirmingRemoveSelected_) return;
    confirmingRemoveSelected_ = false;
    emit stateChanged();
}

void HistoryScreenModel::confirmRemoveSelected() {
    // Taken first, because endSelection() empties the set it is read from.
    const auto records = selectedRecords();
    confirmingRemoveSelected_ = false;
    endSelection();
    // endSelection() stays silent if there was nothing to end, so the cleared question is
    // signalled here.
    emit stateChanged();
    removeSelected(model_, toasts_, records);
}

void HistoryScreenModel::removeSelected(const std::shared_ptr<HistoryListModel>& model, QPointer<ui::ToastCenter> toasts,
                                           const std::vector<Record>& records) {
    const auto total = qsizetype(records.size());
    // deleteMany() returns how many failed; without a model that is all of them. A retry passes
    // the whole list again, including what is already gone.
    const qsizetype failed = model ? model->deleteMany(records) : total;
    if (!toasts) return;
    const auto outcome = HistoryScreenTexts::removal(total, failed);
    if (!outcome.failed) toasts->showDone(outcome.text);
    else toasts->showFailure(outcome.text, [model, toasts, records] { removeSelected(model, toasts, records); });
}

bool HistoryScreenModel::escape() {
    if (!selecting_) return false;
    endSelection();
    return true;
}

void HistoryScreenModel::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    emit stateChanged();
    const bool ok = model_ && model_->reload();
    refreshing_ = false;
    emit stateChanged();
    // Holds this object weakly, unlike the deletions: a refresh belongs to the page and lapses
    // with it.
    if (!ok && toasts_)
        toasts_->showFailure(QStringLiteral("Couldn’t refresh your history"), [self = QPointer(this)] {
            if (self) self->refresh();
        });
}

void HistoryScreenModel::askToStartOver() {
    // Only the unreadable face allows the question, which also means there is a list model for the
    // dialog to read the cause from.
    if (face() != HistoryScreenTexts::Face::unreadable || confirmingStartOver_) return;
    confirmingStartOver_ = true;
    emit stateChanged();
}

void HistoryScreenModel::dismissStartOver() {
    if (!confirmingStartOver_) return;
    confirmingStartOver_ = false;
    emit stateChanged();
}

void HistoryScreenModel::confirmStartOver() {
    dismissStartOver();
    if (model_) model_->discardUnreadable();
}

// Unlike refresh() this stays quiet: no busy state and no toast on failure. Without a model there
// is nothing to renew, as prepareModel() reads afresh.
void HistoryScreenModel::historyDidChange() {
    if (model_) model_->reload();
}

}  // namespace orvelle::screens
