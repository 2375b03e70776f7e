#pragma once

#include "core/Clock.h"
#include "dictionary/DictionaryService.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace orvelle::dictionary {

// The user's custom dictionary as the main window shows it: the listed words and the phase of the
// listing, the query the service applies (sort, kind, source), the search the model applies itself,
// adding, removing and clearing, and the short list for the home screen. Main thread only.
class DictionaryModel : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, loading, loaded, failed };
        Kind kind = Kind::idle;
        QList<DictionaryWord> words;  // loaded
        QString message;              // failed

        static Phase idle() { return {}; }
        static Phase loading() { return {Kind::loading, {}, {}}; }
        static Phase loaded(QList<DictionaryWord> w) { return {Kind::loaded, std::move(w), {}}; }
        static Phase failed(QString m) { return {Kind::failed, {}, std::move(m)}; }
        bool isLoaded() const { return kind == Kind::loaded; }
        bool operator==(const Phase&) const = default;
    };
    // A filter change for requery: leave out to keep the filter, give none to clear it.
    using FilterChange = std::optional<std::optional<QString>>;

    static constexpr std::chrono::milliseconds retryDelay{600};
    static constexpr std::chrono::milliseconds homeWordsDelay{150};

    DictionaryModel(std::shared_ptr<DictionaryService> service, Clock& clock, QObject* parent = nullptr);
    ~DictionaryModel() override;

    const Phase& phase() const { return phase_; }
    const std::optional<QList<DictionaryWord>>& homeWords() const { return homeWords_; }
    bool isAdding() const { return isAdding_; }
    bool isReloading() const { return isReloading_; }
    bool isClearing() const { return isClearing_; }
    const std::optional<QString>& addFailure() const { return addFailure_; }
    const QString& search() const { return search_; }
    DictionarySort sort() const { return sort_; }
    const std::optional<QString>& kindFilter() const { return kindFilter_; }
    const std::optional<QString>& sourceFilter() const { return sourceFilter_; }
    bool lastFailureWasAuth() const { return lastFailureWasAuth_; }
    bool hasLoadedOnce() const { return hasLoadedOnce_; }
    const QStringList& recentlyAdded() const { return recentlyAdded_; }
    DictionaryService& service() const { return *service_; }

    void setSearch(const QString& text);
    // Only the field; listing with a new query is requery's work.
    void setSort(DictionarySort sort);
    void setKindFilter(const std::optional<QString>& kind);
    void setSourceFilter(const std::optional<QString>& source);

    // `done` runs once the operation has settled (never after the model is gone).
    void loadIfIdle(std::function<void()> done = {});
    // Loads when idle, else lists again quietly: a failure keeps the words shown, but not an empty list.
    void refresh(std::function<void()> done = {});
    void reload(std::function<void(bool)> done = {});
    // A failed requery puts the query and the phase back as they were and reports false.
    void requery(std::optional<DictionarySort> sort, FilterChange kind, FilterChange source,
                 std::function<void(bool)> done = {});
    void retry(std::function<void()> done = {});
    void add(const QString& word, const std::optional<QString>& category, std::function<void(bool)> done = {});
    void remove(const DictionaryWord& word, std::function<void(bool)> done = {});
    // Gives the ids the service refused (removed and already-gone words are not among them).
    void clear(const QList<DictionaryWord>& words, std::function<void(QStringList)> done = {});

    // The loaded words, searched, grouped for the kind sort, recently added first.
    QList<DictionaryWord> visibleWords() const;

    // Whether a failure is the rejected login.
    static bool isRejectedLogin(const services::ControlPlaneFailure& failure);
    // Contains, ignoring case (full case folding) and canonical differences.
    static bool matchesSearch(const QString& text, const QString& search);

signals:
    void phaseChanged();
    void homeWordsChanged();
    void isAddingChanged();
    void isReloadingChanged();
    void isClearingChanged();
    void addFailureChanged();
    void searchChanged();
    void queryChanged();  // sort, kindFilter or sourceFilter
    void lastFailureWasAuthChanged();
    void recentlyAddedChanged();

private:
    using Listing = services::ControlPlaneResult<QList<DictionaryWord>>;
    Async<Listing> listCurrent();
    void fetch(bool mayRetry, std::function<void()> done);
    void fail(const services::ControlPlaneFailure& failure);
    void refreshQuietly(std::function<void()> done = {});
    void mergeAdded(const DictionaryWord& word, std::function<void()> done);
    void setPhase(Phase phase);
    void refreshHomeWords();
    void setIsAdding(bool v);
    void setIsReloading(bool v);
    void setIsClearing(bool v);
    void setAddFailure(std::optional<QString> v);
    void setLastFailureWasAuth(bool v);
    void dropRecentlyAdded(const QStringList& ids);

    std::shared_ptr<DictionaryService> service_;
    Clock& clock_;
    Phase phase_;
    std::optional<QList<DictionaryWord>> homeWords_;
    TimerHandle homeWordsTimer_;
    Async<Listing> homeWordsListing_;
    quint64 homeWordsGeneration_ = 0;
    bool isAdding_ = false;
    bool isReloading_ = false;
    std::optional<QString> addFailure_;
    QString search_;
    DictionarySort sort_ = DictionarySort::recent;
    std::optional<QString> kindFilter_;
    std::optional<QString> sourceFilter_;
    bool lastFailureWasAuth_ = false;
    QStringList recentlyAdded_;
    bool hasLoadedOnce_ = false;
    bool isClearing_ = false;
    std::vector<TimerHandle> retryTimers_;
};

}  // namespace orvelle::dictionary
