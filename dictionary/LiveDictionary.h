#pragma once

#include "dictionary/DictionaryService.h"
#include "services/DictionaryClient.h"

namespace orvelle::dictionary {

// The dictionary service over the control-plane dictionary client: pages through the list, translates
// sorts, kinds and categories, turns entries into displayable words and logs every change. Stateless.
class LiveDictionary final : public DictionaryService {
public:
    static constexpr int maxPages = 25;  // 25 × 200 words

    explicit LiveDictionary(services::DictionaryClient client) : client_(std::move(client)) {}

    Async<services::ControlPlaneResult<QList<DictionaryWord>>> list(const std::optional<QString>& kind,
                                                          const std::optional<QString>& source,
                                                          const QString& sortKey, bool ascending) override;
    Async<services::ControlPlaneResult<DictionaryWord>> add(const QString& word, const std::optional<QString>& replacement,
                                                  const std::optional<QString>& category) override;
    Async<services::ControlPlaneResult<DictionaryWord>> learn(const QString& word, const QString& heardAs) override;
    Async<services::ControlPlaneResult<services::Done>> remove(const QString& id) override;
    Async<QStringList> clearAll(const QStringList& ids) override;

private:
    services::DictionaryClient client_;
};

// A delete answered with 404 or 410: the word is gone either way, so it counts as removed.
bool isAlreadyGone(const services::ControlPlaneFailure& failure);

}  // namespace orvelle::dictionary
