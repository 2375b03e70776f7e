#include "dictionary/LiveDictionary.h"

#include "dictionary/DictionaryLog.h"

#include <memory>

namespace orvelle {

Async<ControlPlaneResult<QList<DictionaryWord>>> LiveDictionary::list(const std::optional<QString>& kind,
                                                                      const std::optional<QString>& source,
                                                                      const QString& sortKey, bool ascending) {
    const auto sort = fromString<DictionaryClient::Sort>(sortKey).value_or(DictionaryClient::Sort::lastUsed);
    const auto order = ascending ? DictionaryClient::Order::ascending : DictionaryClient::Order::descending;
    // The search never goes to the service: the model searches the listed words itself.
    return client_.list({std::nullopt, kind, source}, sort, order, maxPages)
        .map([](ControlPlaneResult<QList<DictionaryEntry>> r) -> ControlPlaneResult<QList<DictionaryWord>> {
            if (!r) return std::unexpected(r.error());
            QList<DictionaryWord> words;
            words.reserve(r->size());
            for (const DictionaryEntry& e : *r) words.append(DictionaryWord::fromEntry(e));
            return words;
        });
}

Async<ControlPlaneResult<DictionaryWord>> LiveDictionary::add(const QString& word,
                                                              const std::optional<QString>& replacement,
                                                              const std::optional<QString>& category) {
    return client_.add(word, replacement, kindForCategory(category), std::nullopt)
        .map([](ControlPlaneResult<DictionaryEntry> r) -> ControlPlaneResult<DictionaryWord> {
            if (!r) {
                ORV_LOG_ERROR(dictionary) << "add refused by the service: " << r.error().debugDescription();
                return std::unexpected(r.error());
            }
            ORV_LOG(dictionary) << "word added \u2014 the service returned id " << r->id;
            return DictionaryWord::fromEntry(*r);
        });
}

Async<ControlPlaneResult<DictionaryWord>> LiveDictionary::learn(const QString& word, const QString& heardAs) {
    // No kind: the service decides what a learned word is.
    return client_.add(word, std::nullopt, std::nullopt, heardAs)
        .map([](ControlPlaneResult<DictionaryEntry> r) -> ControlPlaneResult<DictionaryWord> {
            if (!r) {
                ORV_LOG(dictionary) << "learn declined by the service: " << r.error().debugDescription();
                return std::unexpected(r.error());
            }
            ORV_LOG(dictionary) << "word learned \u2014 the service returned id " << r->id << ", kind " << r->kind;
            return DictionaryWord::fromEntry(*r);
        });
}

bool isAlreadyGone(const ControlPlaneFailure& failure) {
    // 404 and 410 arrive as `refused` without the 403 mark: the word is not on the service any more.
    return failure.kind() == ControlPlaneFailure::Kind::refused && failure.status() != 403;
}

Async<ControlPlaneResult<Done>> LiveDictionary::remove(const QString& id) {
    return client_.remove(id).map([id](ControlPlaneResult<Done> r) -> ControlPlaneResult<Done> {
        if (!r && isAlreadyGone(r.error())) r = Done{};
        if (r) ORV_LOG(dictionary) << "word removed \u2014 the service accepted id " << id;
        else ORV_LOG_ERROR(dictionary) << "delete refused by the service: " << r.error().debugDescription();
        return r;
    });
}

namespace {

// Deletes one id after another, each after the previous answer.
struct ClearRun : std::enable_shared_from_this<ClearRun> {
    DictionaryClient client;
    QStringList ids;
    QStringList refused;
    qsizetype next = 0;
    Async<QStringList>::Promise promise;
    Async<ControlPlaneResult<Done>> pending;

    ClearRun(DictionaryClient c, QStringList i) : client(std::move(c)), ids(std::move(i)) {}

    void step() {
        if (promise.cancelRequested()) {
            // The ids not reached stay on the service: they count as not removed.
            refused += ids.mid(next);
            next = ids.size();
        }
        if (next == ids.size()) {
            ORV_LOG(dictionary) << "clear-all finished \u2014 " << (next - refused.size()) << " of " << ids.size()
                                << " removed";
            promise.resolve(refused);
            return;
        }
        const QString id = ids[next++];
        pending = client.remove(id);
        pending.then([self = shared_from_this(), id](ControlPlaneResult<Done> r) {
            if (!r && !isAlreadyGone(r.error())) {
                ORV_LOG_ERROR(dictionary) << "clear-all: id " << id << " refused \u2014 " << r.error().debugDescription();
                self->refused.append(id);
            }
            self->step();
        });
    }
};

}  // namespace

Async<QStringList> LiveDictionary::clearAll(const QStringList& ids) {
    auto run = std::make_shared<ClearRun>(client_, ids);
    run->promise.onCancel([weak = std::weak_ptr<ClearRun>(run)] {
        if (auto r = weak.lock()) r->pending.cancel();
    });
    run->step();
    return run->promise.future();
}

}  // namespace orvelle
