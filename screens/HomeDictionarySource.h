#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

namespace orvelle::screens {

// What the home screen's dictionary card reads of the user's custom dictionary: its phase and the words
// as shown. The application wraps its dictionary model in one and emits `changed` on every change.
class HomeDictionarySource : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, loading, loaded, failed };
    using QObject::QObject;
    virtual Phase phase() const = 0;
    virtual QString failureMessage() const = 0;
    // The loaded list, and the list the model keeps for the home card (none until it has one).
    virtual QStringList loadedWords() const = 0;
    virtual std::optional<QStringList> homeWords() const = 0;

signals:
    void changed();
};

}  // namespace orvelle::screens
