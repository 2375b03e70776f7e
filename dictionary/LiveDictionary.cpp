/*
 * Serves dictionary requests by calling the control-plane client and mapping each answer as it
 * arrives: entries become display words and failures are passed on. Listing, adding and learning
 * are one client call plus a mapping step, while removal also turns the answer for a missing word
 * into success. Clearing chains deletes one at a time in a shared run object, which its callback
 * keeps alive and which resolves with the ids that were not removed.
 */
#include "dictionary/LiveDictionary.h"

#include "dictionary/DictionaryLog.h"

#include <memory>

namespace orvelle::dictionary {

Async<services::ControlPlaneResult<QList<DictionaryWord>>> LiveDictionary::list(const std::optional<QString>& kind,
                                                                      const std::optional<QString>& source,
                                                                      const QString& sortKey, bool ascending) {
    // A sort key the client does not know falls back to last use, but the requested direction is
    // kept: "popularity" ascending is asked as last use ascending.
    const auto sort = fromString<services::DictionaryClient::Sort>(sortKey).value_or(services::DictionaryClient::Sort::lastUsed);
    const auto order = ascending ? services::DictionaryClient::Order::ascending : services::DictionaryClient::Order::descending;
    // The search never goes to the service: the model searches the listed words itself.
    return client_.list({std::nullopt, kind, source}, sort, order, maxPages)
        .map([](services::ControlPlaneResult<QList<services::DictionaryEntry>> r) -> services::ControlPlaneResult<QList<DictionaryWord>> {
            // A failure takes the place of the whole list, so the caller never gets part of the
            // words as if they were complete.
            if (!r) return std::unexpected(r.error());
            QList<DictionaryWord> words;
            words.reserve(r->size());
            for (const services::DictionaryEntry& e : *r) words.append(DictionaryWord::fromEntry(e));
            return words;
        });
}

Async<services::ControlPlaneResult<DictionaryWord>> LiveDictionary::add(const QString& word,
                                                              const std::optional<QString>& replacement,
                                                              const std::optional<QString>& category) {
    // A category outside the table gives no kind, and the word is still added without one;
    // "Projects" goes out as "project".
    return client_.add(word, replacement, kindForCategory(category), std::nullopt)
        .map([](services::ControlPlaneResult<services::DictionaryEntry> r) -> services::ControlPlaneResult<DictionaryWord> {
            if (!r) {
                ORV_LOG_ERROR(dictionary) << "add refused by the service: " << r.error().debugDescription();
                return std::unexpected(r.error());
            }
            ORV_LOG(dictionary) << "word added \u2014 the service returned id " << r->id;
            return DictionaryWord::fromEntry(*r);
        });
}

Async<services::ControlPlaneResult<DictionaryWord>> LiveDictionary::learn(const QString& word, const QString& heardAs) {
    // No kind: the service decides what a learned word is.
    return client_.add(word, std::nullopt, std::nullopt, heardAs)
        .map([](services::ControlPlaneResult<services::DictionaryEntry> r) -> services::ControlPlaneResult<DictionaryWord> {
            if (!r) {
                // A declined word is logged at the ordinary level, where a refused add is logged
                // as an error. The caller gets the failure in both cases.
                ORV_LOG(dictionary) << "learn declined by the service: " << r.error().debugDescription();
                return std::unexpected(r.error());
            }
            ORV_LOG(dictionary) << "word learned \u2014 the service returned id " << r->id << ", kind " << r->kind;
            return DictionaryWord::fromEntry(*r);
        });
}

bool isAlreadyGone(const services::ControlPlaneFailure& failure) {
    // 404 and 410 arrive as `refused` without the 403 mark: the word is not on the service any more.
    return failure.kind() == services::ControlPlaneFailure::Kind::refused && failure.status() != 403;
}

Async<services::ControlPlaneResult<services::Done>> LiveDictionary::remove(const QString& id) {
    // The id is copied into the callback because the caller's reference may have ended when the
    // answer comes.
    return client_.remove(id).map([id](services::ControlPlaneResult<services::Done> r) -> services::ControlPlaneResult<services::Done> {
        // This happens before the logging, so a word already gone is reported as removed in the
        // log as well as in the result.
        if (!r && isAlreadyGone(r.error())) r = services::Done{};
        if (r) ORV_LOG(dictionary) << "word removed \u2014 the service accepted id " << id;
        else ORV_LOG_ERROR(dictionary) << "delete refused by the service: " << r.error().debugDescription();
        return r;
    });
}

namespace {

// Deletes one id after another, each after the previous answer.
struct ClearRun : std::enable_shared_from_this<ClearRun> {
    services::DictionaryClient client;
    QStringList ids;
    QStringList refused;
    // Index of the first id not yet sent; the ids before it are answered or in flight.
    qsizetype next = 0;
    Async<QStringList>::Promise promise;
    Async<services::ControlPlaneResult<services::Done>> pending;

    ClearRun(services::DictionaryClient c, QStringList i) : client(std::move(c)), ids(std::move(i)) {}

    void step() {
        // Checked before each delete. Cancelled with five ids, two answered and one of them
        // refused, refused grows from 1 to 4 and the log reports 5 - 4 = 1 removed.
        if (promise.cancelRequested()) {
            // The ids not reached stay on the service: they count as not removed.
            refused += ids.mid(next);
            // Jumping to the end lets the branch below finish the run, so a cancelled run still
            // resolves its promise.
            next = ids.size();
        }
        if (next == ids.size()) {
            ORV_LOG(dictionary) << "clear-all finished \u2014 " << (next - refused.size()) << " of " << ids.size()
                                << " removed";
            promise.resolve(refused);
            return;
        }
        // The index moves on before the request, so a cancel leaves the id in flight to be judged
        // by its own answer.
        const QString id = ids[next++];
        pending = client.remove(id);
        // The strong reference keeps the run alive after clearAll has returned. It needs a
        // shared_ptr owner, so step() cannot be called from the constructor.
        pending.then([self = shared_from_this(), id](services::ControlPlaneResult<services::Done> r) {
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
    // The run owns the promise, so a strong reference in the promise's own handler would be a
    // cycle.
    run->promise.onCancel([weak = std::weak_ptr<ClearRun>(run)] {
        if (auto r = weak.lock()) r->pending.cancel();
    });
    // With no ids this already resolves the promise, before its future is taken.
    run->step();
    return run->promise.future();
}

}  // namespace orvelle::dictionary
