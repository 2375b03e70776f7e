#pragma once

#include "dictionary/DictionaryModel.h"
#include "screens/HomeDictionarySource.h"

#include <QPointer>

namespace orvelle::app {

// The home screen's dictionary card over the dashboard's dictionary model: its phase and its words as
// shown, with `changed` on every change of either.
class DictionaryHomeSource final : public screens::HomeDictionarySource {
    Q_OBJECT
public:
    explicit DictionaryHomeSource(dictionary::DictionaryModel& model, QObject* parent = nullptr);

    Phase phase() const override;
    QString failureMessage() const override;
    QStringList loadedWords() const override;
    std::optional<QStringList> homeWords() const override;

private:
    QPointer<dictionary::DictionaryModel> model_;
};

}  // namespace orvelle::app
