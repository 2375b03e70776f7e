/*
 * Keeps the listed words in step with the service and signals observers when a value changes.
 * Operations send a request and settle in a continuation on this object, which stores the outcome
 * through setPhase() and then runs the caller's callback. setPhase() also drives the separate
 * home-screen list, so phase changes must go through it. Sort and filters are sent with the
 * listing, while search, grouping and pinning of recent words are worked out locally in
 * visibleWords(). reload(), requery() and retry() share isReloading_, so one of them runs at a
 * time.
 */
#include "dictionary/DictionaryModel.h"

#include "core/Text.h"
#include "ui/TextUnits.h"

#include <algorithm>

namespace orvelle::dictionary {

namespace {

// Lets callers leave out the callback: calling an empty std::function would throw.
template <typename F>
void call(const F& fn) {
    if (fn) fn();
}

}  // namespace

DictionaryModel::DictionaryModel(std::shared_ptr<DictionaryService> service, Clock& clock, QObject* parent)
    : QObject(parent), service_(std::move(service)), clock_(clock) {}

// The home listing is the one request kept in a field, so it can be cancelled here by hand.
DictionaryModel::~DictionaryModel() { homeWordsListing_.cancel(); }

// Both tests are needed: a transport failure of another kind, such as an unavailable service, is
// worth a retry, while an expired token is not.
bool DictionaryModel::isRejectedLogin(const services::ControlPlaneFailure& failure) {
    return failure.kind() == services::ControlPlaneFailure::Kind::transport && failure.isTransport(TransportError::Kind::tokenExpired);
}

// Both sides get the same canonical form and then the same case folding, so "e" followed by U+0301
// finds "Émile". Neither side is trimmed: "Zed " does not find "Zed". An empty search matches
// everything.
bool DictionaryModel::matchesSearch(const QString& text, const QString& search) {
    return text::caseFolded(text::canonical(text)).contains(text::caseFolded(text::canonical(search)));
}

void DictionaryModel::setSearch(const QString& text) {
    if (search_ == text) return;
    search_ = text;
    emit searchChanged();
}

void DictionaryModel::setSort(DictionarySort sort) {
    if (sort_ == sort) return;
    sort_ = sort;
    emit queryChanged();
}

void DictionaryModel::setKindFilter(const std::optional<QString>& kind) {
    if (kindFilter_ == kind) return;
    kindFilter_ = kind;
    emit queryChanged();
}

void DictionaryModel::setSourceFilter(const std::optional<QString>& source) {
    if (sourceFilter_ == source) return;
    sourceFilter_ = source;
    emit queryChanged();
}

// Reads the query at the moment of the call, so a caller that changes sort or filters must do so
// first.
Async<DictionaryModel::Listing> DictionaryModel::listCurrent() {
    return service_->list(kindFilter_, sourceFilter_, serviceSortKey(sort_), isAscending(sort_));
}

// Lists once, and with mayRetry once more after retryDelay. The second call passes false, so a
// lasting failure costs two listings and shows its message after the second. While the timer runs
// the phase stays as the caller set it and `done` has not run yet.
void DictionaryModel::fetch(bool mayRetry, std::function<void()> done) {
    listCurrent().then(this, [this, mayRetry, done](Listing r) {
        if (r) {
            setPhase(Phase::loaded(std::move(*r)));
            hasLoadedOnce_ = true;
            return call(done);
        }
        const bool rejected = isRejectedLogin(r.error());
        if (mayRetry && !rejected) {
            // Handles of timers that are no longer active go first, so the vector does not grow
            // with each retry.
            std::erase_if(retryTimers_, [](const TimerHandle& t) { return !t.active(); });
            retryTimers_.push_back(clock_.after(retryDelay, this, [this, done] { fetch(false, done); }));
            return;
        }
        fail(r.error());
        call(done);
    });
}

// The login flag is set before the phase, so a phaseChanged listener that reads it sees the value
// belonging to this failure.
void DictionaryModel::fail(const services::ControlPlaneFailure& failure) {
    setLastFailureWasAuth(isRejectedLogin(failure));
    setPhase(Phase::failed(failure.errorDescription()));
}

// Acts in the idle phase alone; in loading, loaded or failed, `done` runs at once and no request
// is sent. Leaving a failed phase is the work of retry(), reload() or requery().
void DictionaryModel::loadIfIdle(std::function<void()> done) {
    if (phase_.kind != Phase::Kind::idle) return call(done);
    setPhase(Phase::loading());
    fetch(!hasLoadedOnce_, std::move(done));
}

void DictionaryModel::refresh(std::function<void()> done) {
    if (phase_.kind == Phase::Kind::idle) return loadIfIdle(std::move(done));
    listCurrent().then(this, [this, done](Listing r) {
        if (r) setPhase(Phase::loaded(std::move(*r)));
        // Listed words stay when a refresh fails; an empty list would claim there is nothing, so the
        // failure shows instead, with its way to try again.
        else if (phase_.isLoaded() && phase_.words.isEmpty()) fail(r.error());
        call(done);
    });
}

void DictionaryModel::refreshQuietly(std::function<void()> done) {
    listCurrent().then(this, [this, done](Listing r) {
        if (r) setPhase(Phase::loaded(std::move(*r)));
        call(done);
    });
}

// A call made during another reload, requery or retry sends nothing and reports true at once,
// before that operation's outcome is known.
void DictionaryModel::reload(std::function<void(bool)> done) {
    if (isReloading_) {
        if (done) done(true);
        return;
    }
    setIsReloading(true);
    listCurrent().then(this, [this, done](Listing r) {
        if (r) setPhase(Phase::loaded(std::move(*r)));
        // The flag falls before the callback runs, so the callback can start another reload.
        setIsReloading(false);
        if (done) done(r.has_value());
    });
}

// Each filter has two optional layers. With kind = nullopt the filter stays; with kind holding an
// empty optional it is cleared; with kind holding "person" it is set. The old values are kept for
// the failure path.
void DictionaryModel::requery(std::optional<DictionarySort> sort, FilterChange kind, FilterChange source,
                              std::function<void(bool)> done) {
    const DictionarySort oldSort = sort_;
    const auto oldKind = kindFilter_;
    const auto oldSource = sourceFilter_;
    if (sort) setSort(*sort);
    if (kind) setKindFilter(*kind);
    if (source) setSourceFilter(*source);
    if (isReloading_) {
        if (done) done(true);
        return;
    }
    setIsReloading(true);
    // Copied before the loading phase replaces it, because that phase carries no words to restore.
    const Phase before = phase_;
    setPhase(Phase::loading());
    listCurrent().then(this, [=, this](Listing r) {
        if (r) {
            setPhase(Phase::loaded(std::move(*r)));
        } else {
            // The menus must never tick a query the list does not show.
            setSort(oldSort);
            setKindFilter(oldKind);
            setSourceFilter(oldSource);
            setPhase(before);
        }
        setIsReloading(false);
        if (done) done(r.has_value());
    });
}

// Sends one listing without a timed retry. The phase is left alone until the answer arrives, so a
// failure message stays visible meanwhile.
void DictionaryModel::retry(std::function<void()> done) {
    if (isReloading_) return call(done);
    setIsReloading(true);
    fetch(false, [this, done] {
        setIsReloading(false);
        call(done);
    });
}

// Adding ends when the new word has been merged into the list, not when the service accepts it, so
// isAdding spans two requests. A listing that fails after an accepted add still reports true.
void DictionaryModel::add(const QString& word, const std::optional<QString>& category, std::function<void(bool)> done) {
    // The service stores what the toast and the blank check see: the word without surrounding spaces.
    const QString trimmed = ui::TextUnits::trimSpacesAndTabs(word);
    if (trimmed.isEmpty()) {
        if (done) done(false);
        return;
    }
    setIsAdding(true);
    setAddFailure(std::nullopt);
    service_->add(trimmed, std::nullopt, category).then(this, [this, done](services::ControlPlaneResult<DictionaryWord> r) {
        if (!r) {
            // The message is in place before isAdding falls, so whoever reacts to the end of
            // adding can already read it.
            setAddFailure(r.error().errorDescription());
            setIsAdding(false);
            if (done) done(false);
            return;
        }
        // Pinned before the merge: the phaseChanged signal from mergeAdded() then finds the word
        // already first in visibleWords().
        recentlyAdded_.prepend(r->id);
        emit recentlyAddedChanged();
        mergeAdded(*r, [this, done] {
            setIsAdding(false);
            if (done) done(true);
        });
    });
}

// Makes the new word visible even where the current query would leave it out. With the filter
// "person" and a listing of 1 and 2, a new word outside that filter gives new, 1, 2; if the
// listing already has its id, the listing is used as it is.
void DictionaryModel::mergeAdded(const DictionaryWord& word, std::function<void()> done) {
    listCurrent().then(this, [this, word, done](Listing r) {
        if (r) {
            const bool present = std::any_of(r->begin(), r->end(), [&](const DictionaryWord& w) { return w.id == word.id; });
            if (!present) r->prepend(word);
            setPhase(Phase::loaded(std::move(*r)));
            hasLoadedOnce_ = true;
        } else if (phase_.isLoaded()) {
            QList<DictionaryWord> words = phase_.words;
            // Taking out the same id first keeps the word from appearing twice if an earlier
            // listing already had it.
            words.removeIf([&](const DictionaryWord& w) { return w.id == word.id; });
            words.prepend(word);
            setPhase(Phase::loaded(std::move(words)));
        }
        // Otherwise the list never loaded: it stays as it is (a failure keeps its message and its "Try
        // again"), and the word, pinned in recentlyAdded, shows first once a listing succeeds.
        call(done);
    });
}

// The word leaves the list before the service answers, so the view reacts at once. A refusal
// restores the whole earlier list, which puts the word back in its old position. Without a loaded
// list nothing is sent and the result is false.
void DictionaryModel::remove(const DictionaryWord& word, std::function<void(bool)> done) {
    if (!phase_.isLoaded()) {
        if (done) done(false);
        return;
    }
    const QList<DictionaryWord> before = phase_.words;
    QList<DictionaryWord> without = before;
    without.removeIf([&](const DictionaryWord& w) { return w.id == word.id; });
    setPhase(Phase::loaded(std::move(without)));
    service_->remove(word.id).then(this, [this, before, id = word.id, done](services::ControlPlaneResult<services::Done> r) {
        if (!r) {
            setPhase(Phase::loaded(before));
            if (done) done(false);
            return;
        }
        dropRecentlyAdded({id});
        // Even if this listing fails the removal counts as done, and the shortened list stays.
        refreshQuietly([done] {
            if (done) done(true);
        });
    });
}

// The refused ids are held back until the new listing has settled, so the callback can read the
// final phase. They are passed on even when that listing fails. Refused words lose their pin too
// and return to their ordinary place.
void DictionaryModel::clear(const QList<DictionaryWord>& words, std::function<void(QStringList)> done) {
    if (words.isEmpty()) {
        if (done) done({});
        return;
    }
    QStringList ids;
    for (const DictionaryWord& w : words) ids.append(w.id);
    setIsClearing(true);
    service_->clearAll(ids).then(this, [this, ids, done](QStringList refused) {
        setIsClearing(false);
        dropRecentlyAdded(ids);
        setPhase(Phase::loading());
        fetch(!hasLoadedOnce_, [done, refused] {
            if (done) done(refused);
        });
    });
}

void DictionaryModel::dropRecentlyAdded(const QStringList& ids) {
    const auto removed = recentlyAdded_.removeIf([&](const QString& id) { return ids.contains(id); });
    if (removed > 0) emit recentlyAddedChanged();
}

// Search comes first, then grouping, then pinning, so a pinned word that does not match the search
// stays hidden. Pins follow recentlyAdded_, newest first, and ids without a listed word are
// skipped.
QList<DictionaryWord> DictionaryModel::visibleWords() const {
    if (!phase_.isLoaded()) return {};
    QList<DictionaryWord> remaining;
    if (search_.isEmpty()) {
        remaining = phase_.words;
    } else {
        for (const DictionaryWord& w : phase_.words)
            if (matchesSearch(w.word, search_)) remaining.append(w);
    }
    if (sort_ == DictionarySort::kind) {
        // Words without a category go last. Two such words compare false both ways, as a strict
        // weak ordering demands, and the stable sort keeps the service's order inside each group.
        std::stable_sort(remaining.begin(), remaining.end(), [](const DictionaryWord& a, const DictionaryWord& b) {
            if (!a.category) return false;
            if (!b.category) return true;
            return *a.category < *b.category;
        });
    }
    QList<DictionaryWord> result;
    for (const QString& id : recentlyAdded_) {
        auto it = std::find_if(remaining.begin(), remaining.end(), [&](const DictionaryWord& w) { return w.id == id; });
        if (it != remaining.end()) result.append(*it);
    }
    for (const DictionaryWord& w : remaining)
        if (!recentlyAdded_.contains(w.id)) result.append(w);
    return result;
}

// An equal phase sends no signal but still refreshes the home words: a filtered list can be
// unchanged while the unfiltered one has gained a word.
void DictionaryModel::setPhase(Phase phase) {
    if (!(phase_ == phase)) {
        phase_ = std::move(phase);
        emit phaseChanged();
    }
    refreshHomeWords();
}

// With the default query the loaded list is already what home needs and is copied. Any other query
// needs its own unfiltered listing, newest first. Until that answers, or if it fails, the previous
// home words stay.
void DictionaryModel::refreshHomeWords() {
    if (!phase_.isLoaded()) return;
    homeWordsTimer_.cancel();
    homeWordsListing_.cancel();
    // An answer carrying an older number is ignored, so a late listing cannot overwrite newer
    // words.
    const quint64 generation = ++homeWordsGeneration_;
    if (!kindFilter_ && !sourceFilter_ && sort_ == DictionarySort::recent) {
        if (homeWords_ != phase_.words) {
            homeWords_ = phase_.words;
            emit homeWordsChanged();
        }
        return;
    }
    // A burst of changes leads to one listing after the last of them.
    homeWordsTimer_ = clock_.after(homeWordsDelay, this, [this, generation] {
        homeWordsListing_ = service_->list(std::nullopt, std::nullopt, serviceSortKey(DictionarySort::recent), false);
        homeWordsListing_.then(this, [this, generation](Listing r) {
            if (generation != homeWordsGeneration_ || !r) return;
            if (homeWords_ != *r) {
                homeWords_ = std::move(*r);
                emit homeWordsChanged();
            }
        });
    });
}

// This and the setters below signal real changes alone, so repeated calls with the same value do
// not wake observers.
void DictionaryModel::setIsAdding(bool v) {
    if (isAdding_ == v) return;
    isAdding_ = v;
    emit isAddingChanged();
}

void DictionaryModel::setIsReloading(bool v) {
    if (isReloading_ == v) return;
    isReloading_ = v;
    emit isReloadingChanged();
}

void DictionaryModel::setIsClearing(bool v) {
    if (isClearing_ == v) return;
    isClearing_ = v;
    emit isClearingChanged();
}

void DictionaryModel::setAddFailure(std::optional<QString> v) {
    if (addFailure_ == v) return;
    addFailure_ = std::move(v);
    emit addFailureChanged();
}

void DictionaryModel::setLastFailureWasAuth(bool v) {
    if (lastFailureWasAuth_ == v) return;
    lastFailureWasAuth_ = v;
    emit lastFailureWasAuthChanged();
}

}  // namespace orvelle::dictionary
