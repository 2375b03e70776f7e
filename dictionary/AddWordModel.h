#pragma once

#include "dictionary/DictionaryModel.h"
#include "ui/ToastCenter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvelle::ui { class ToastCenter; }
namespace orvelle { class TelemetryEvent; }
namespace orvelle { class UserDefaults; }
namespace orvelle::dictionary {


// The add-word dialog's state: the word field, the chosen category, whether Add Word is offered, and the
// add itself with its product event, closing and confirming toast.
class AddWordModel : public QObject {
    Q_OBJECT
public:
    using Track = std::function<void(const TelemetryEvent&)>;
    static const QStringList categories;  // "People", "Projects", "Organisation", "Jargon"

    AddWordModel(DictionaryModel& model, ui::ToastCenter* toasts, UserDefaults& defaults, Track track,
                 QObject* parent = nullptr);

    DictionaryModel& model() const { return model_; }
    const QString& word() const { return word_; }
    void setWord(const QString& word);
    const std::optional<QString>& category() const { return category_; }
    void setCategory(const QString& category);
    // Shown: the word field starts with `initialWord` unless it already holds text.
    void appear(const QString& initialWord);

    // The word holds more than spaces and tabs (line breaks count as text).
    bool canAdd() const;
    // Add Word is enabled.
    bool isAddEnabled() const { return canAdd() && !model_.isAdding(); }
    void add();

signals:
    void changed();  // word, category, or the model's adding state
    void closeRequested();

private:
    void close();

    DictionaryModel& model_;
    QPointer<ui::ToastCenter> toasts_;
    UserDefaults& defaults_;
    Track track_;
    QString word_;
    std::optional<QString> category_;
};

}  // namespace orvelle::dictionary
