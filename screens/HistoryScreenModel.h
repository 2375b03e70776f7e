#pragma once

#include "screens/HistoryScreenTexts.h"
#include "storage/HistoryListModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvelle::ui { class ToastCenter; }
namespace orvelle::screens {
}

namespace orvelle::screens {

// What the history screen needs from the application: who is signed in, that user's shared store, the
// legacy split that must run before a store is opened, and the clipboard.
struct HistoryScreenEnvironment {
    std::function<std::optional<QString>()> currentUserID;
    std::function<std::shared_ptr<storage::HistoryStore>(const QString& userID)> storeFor;
    std::function<void()> migrateLegacyHistory;
    std::function<void(const QString& text)> copyText;

    // Puts a text on the desktop clipboard as plain text, replacing everything it held.
    static void copyToClipboard(const QString& text);

    // Runs the legacy split, then makes a list model over the signed-in user's store (none: no store).
    std::shared_ptr<storage::HistoryListModel> makeListModel() const;
};

// The history screen's view state and everything it does to the records: building and loading its list
// model, one deletion with its confirmation, clean-up mode and removing the ticked records, copying and
// refreshing. Outcomes go to the window's toast centre when there is one.
class HistoryScreenModel : public QObject {
    Q_OBJECT
public:
    using Record = storage::HistoryRecord;
    enum class CleanUpSlot { none, cleanUp, removeAndLeave };

    // `clock` dates the list's labels ("Today", "Yesterday").
    HistoryScreenModel(Clock& clock, HistoryScreenEnvironment environment, ui::ToastCenter* toasts,
                          QObject* parent = nullptr);

    // The screen came on screen: builds the list model when it has none, or a new one when the screen
    // left since, and loads it while it is idle.
    void prepareModel();
    // The screen went away: its next showing starts afresh (list model, clean-up mode, search focus), so
    // it shows the history as it is then. Nothing changes until then.
    void disappear();
    storage::HistoryListModel* model() const { return model_.get(); }
    const Clock& clock() const { return clock_; }
    HistoryScreenTexts::Face face() const { return HistoryScreenTexts::face(model_.get()); }

    const std::optional<Record>& confirmingDelete() const { return confirmingDelete_; }
    bool isRefreshing() const { return refreshing_; }
    bool isSelecting() const { return selecting_; }
    bool searchFocused() const { return searchFocused_; }
    const QSet<QUuid>& selection() const { return selection_; }
    bool isConfirmingRemoveSelected() const { return confirmingRemoveSelected_; }
    bool isConfirmingStartOver() const { return confirmingStartOver_; }

    std::vector<Record> visibleRecords() const;
    std::vector<Record> selectedRecords() const;
    bool isPartlySelected() const;
    bool allVisibleSelected() const;
    CleanUpSlot cleanUpSlot() const;

    void setSearchFocused(bool focused);
    void setSearch(const QString& text);

    // One record.
    void askToDelete(const Record& record);
    void dismissDelete();
    void confirmDelete();
    void copy(const Record& record);

    // Clean-up mode.
    void beginSelection();
    void endSelection();
    void toggleSelection(const Record& record);
    void toggleSelectAll();
    void askToRemoveSelected();
    void dismissRemoveSelected();
    void confirmRemoveSelected();
    // Escape: leaves clean-up mode when it is on.
    bool escape();

    void refresh();

    // Starting a new history over an unreadable one asks first: it destroys the file for good.
    void askToStartOver();
    void dismissStartOver();
    void confirmStartOver();

    // The history changed elsewhere (synchronisation): read it again.
    void historyDidChange();

    // The operations whose retries outlive the screen: they hold the model and the toast centre only.
    static void deleteRecord(const std::shared_ptr<storage::HistoryListModel>& model, QPointer<ui::ToastCenter> toasts,
                             const Record& record);
    static void removeSelected(const std::shared_ptr<storage::HistoryListModel>& model, QPointer<ui::ToastCenter> toasts,
                               const std::vector<Record>& records);

signals:
    // The list model was built.
    void modelChanged();
    // Any of the view state above changed.
    void stateChanged();

private:
    Clock& clock_;
    HistoryScreenEnvironment env_;
    QPointer<ui::ToastCenter> toasts_;
    std::shared_ptr<storage::HistoryListModel> model_;
    std::optional<Record> confirmingDelete_;
    bool refreshing_ = false;
    bool selecting_ = false;
    bool searchFocused_ = false;
    QSet<QUuid> selection_;
    bool confirmingRemoveSelected_ = false;
    bool confirmingStartOver_ = false;
    bool left_ = false;
};

}  // namespace orvelle::screens
