#pragma once

#include "core/Clock.h"
#include "storage/HistoryStore.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orvelle::storage {

// One section of the history list: a day (or, for the longest-first order, the first record's time)
// and its records in display order.
struct HistoryDaySection {
    ReferenceDate day = 0;
    std::vector<HistoryRecord> records;
    bool operator==(const HistoryDaySection&) const = default;
};

// The observable history list of one signed-in user, as the screens show it. Lives on the main thread.
// Store calls are made in place: the store serialises them and a read of a large history takes a few
// tens of milliseconds.
class HistoryListModel : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Case { idle, loading, loaded, unreadable, unavailable };
        Case kind = Case::idle;
        std::vector<HistoryRecord> records;                              // loaded
        HistoryStoreError::Cause cause = HistoryStoreError::Cause::unknown;  // unreadable
        bool operator==(const Phase& o) const;
        static Phase of(Case c) {
            Phase p;
            p.kind = c;
            return p;
        }
        static Phase loaded(std::vector<HistoryRecord> r) { return {Case::loaded, std::move(r), HistoryStoreError::Cause::unknown}; }
        static Phase unreadable(HistoryStoreError::Cause c) { return {Case::unreadable, {}, c}; }
    };
    enum class Sort { newest, oldest, longest };
    static QList<Sort> allSorts() { return {Sort::newest, Sort::oldest, Sort::longest}; }

    explicit HistoryListModel(std::shared_ptr<HistoryStore> store, QObject* parent = nullptr);

    const Phase& phase() const { return phase_; }
    const QString& search() const { return search_; }
    Sort sort() const { return sort_; }
    const std::optional<QString>& appFilter() const { return appFilter_; }
    void setSearch(const QString& text);
    void setSort(Sort sort);
    void setAppFilter(const std::optional<QString>& name);

    void loadIfNeeded();
    void load();
    bool reload();
    bool deleteRecord(const HistoryRecord& record);
    int deleteMany(const std::vector<HistoryRecord>& records);
    bool discardUnreadable();
    void clearAll();

    // What the screens draw, computed on each read.
    QStringList applications() const;
    std::vector<HistoryDaySection> sections() const;
    int visibleCount() const;
    bool isEmpty() const;
    // "Today" and "Yesterday" are as of the clock's wall time.
    static QString timestampLabel(ReferenceDate date, const Clock& clock);
    static QString dayLabel(ReferenceDate date, const Clock& clock);

signals:
    void phaseChanged();
    void searchChanged();
    void sortChanged();
    void appFilterChanged();

private:
    void setPhase(Phase phase);
    const std::vector<HistoryRecord>* loadedRecords() const;

    std::shared_ptr<HistoryStore> store_;
    Phase phase_;
    QString search_;
    Sort sort_ = Sort::newest;
    std::optional<QString> appFilter_;

    // Case-folded responses of the loaded list, so that typing in the search box does not fold the
    // whole history again on every keystroke.
    mutable std::vector<QString> foldedResponses_;
    mutable bool foldedValid_ = false;
};

QString toString(HistoryListModel::Sort sort);
std::optional<HistoryListModel::Sort> historySortFromString(const QString& label);

}  // namespace orvelle::storage
