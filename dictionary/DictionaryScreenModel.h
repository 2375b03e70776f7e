#pragma once

#include "dictionary/DictionaryModel.h"
#include "ui/ToastCenter.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <optional>

namespace orvelle::ui { class ToastCenter; }
namespace orvelle::dictionary {


// The dictionary screen's own state and operations: clean-up mode and its ticks, removing one word or
// the ticked words, refreshing and changing the query, each reported as a toast when a toast centre is
// there. All data work goes to the dictionary model.
class DictionaryScreenModel : public QObject {
    Q_OBJECT
public:
    // What the right end of the toolbar offers.
    enum class CleanUpArea { removing, selecting, offer, nothing };

    DictionaryScreenModel(DictionaryModel& model, ui::ToastCenter* toasts, QObject* parent = nullptr);

    DictionaryModel& model() const { return model_; }
    ui::ToastCenter* toasts() const { return toasts_; }

    bool isSelecting() const { return isSelecting_; }
    const QSet<QString>& selection() const { return selection_; }
    // The visible words that are ticked, in their order; ticks of hidden words are kept but not counted.
    QList<DictionaryWord> selectedWords() const;
    bool allVisibleSelected() const;
    // Some but not all visible words are ticked.
    bool isSelectionMixed() const;
    CleanUpArea cleanUpArea() const;

    void toggleSelection(const QString& id);
    void toggleSelectAll();
    void enterCleanUp();
    void leaveCleanUp();

    void removeWord(const DictionaryWord& word);
    // Confirming the ticked words: takes them, leaves clean-up mode and removes them.
    void confirmRemoveSelected();
    void removeWords(const QList<DictionaryWord>& words);
    void reloadList();
    void requery(std::optional<DictionarySort> sort, DictionaryModel::FilterChange kind,
                 DictionaryModel::FilterChange source);
    void retry();

signals:
    void selectionChanged();  // isSelecting or the ticks

private:
    void failed(const QString& text, std::function<void()> again);
    void done(const QString& text);

    DictionaryModel& model_;
    QPointer<ui::ToastCenter> toasts_;
    bool isSelecting_ = false;
    QSet<QString> selection_;
};

}  // namespace orvelle::dictionary
