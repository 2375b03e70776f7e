#pragma once

#include "core/Async.h"
#include "dictionary/DictionaryWord.h"
#include "services/ControlPlaneFailure.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace orvelle::dictionary {

// How everything else reaches the stored dictionary.
class DictionaryService {
public:
    virtual ~DictionaryService() = default;
    // kind and source are the service's values, passed on unchanged; sortKey is one of the service's keys.
    virtual Async<services::ControlPlaneResult<QList<DictionaryWord>>> list(const std::optional<QString>& kind,
                                                                  const std::optional<QString>& source,
                                                                  const QString& sortKey, bool ascending) = 0;
    virtual Async<services::ControlPlaneResult<DictionaryWord>> add(const QString& word, const std::optional<QString>& replacement,
                                                          const std::optional<QString>& category) = 0;
    // A correction the user made: the word they meant and what the transcription heard instead.
    virtual Async<services::ControlPlaneResult<DictionaryWord>> learn(const QString& word, const QString& heardAs) = 0;
    virtual Async<services::ControlPlaneResult<services::Done>> remove(const QString& id) = 0;  // the service's "delete"
    // The ids the service refused to remove, in the order given; never fails as a whole.
    virtual Async<QStringList> clearAll(const QStringList& ids) = 0;
};

}  // namespace orvelle::dictionary
