/*
 * Keeps the loaded history in one Phase value and derives from it the day sections, application
 * names and labels for display. load(), reload() and the deleting methods talk to the store and
 * pass their outcome through setPhase(), which announces changes and drops the search cache.
 * Search, sort and application filter are stored separately, and sections() applies them afresh on
 * each call. The calendar helpers at the top turn timestamps into local days through ICU.
 */
#include "storage/HistoryListModel.h"

#include "core/Clock.h"
#include "core/Text.h"
#include "storage/StorageLog.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace orvelle::storage {

namespace {

using Case = HistoryListModel::Phase::Case;

// ICU counts time in milliseconds since the Unix epoch, hence the factor of 1000 in both
// directions.
UDate toUDate(ReferenceDate d) { return toUnixSeconds(d) * 1000.0; }
ReferenceDate fromUDate(UDate u) { return fromUnixSeconds(u / 1000.0); }

QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The first instant of the calendar day that holds `at`, in the user's calendar and time zone.
UDate startOfDay(icu::Calendar& calendar, UDate at) {
    UErrorCode status = U_ZERO_ERROR;
    // The passed calendar is moved as a side effect, so callers set its time again before doing
    // arithmetic with it. Clearing the clock fields through the calendar, not by rounding to 24
    // hours, keeps the result right on days when the clocks change.
    calendar.setTime(at, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    return calendar.getTime(status);
}

std::unique_ptr<icu::Calendar> userCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::Calendar>(icu::Calendar::createInstance(status));
}

QString folded(const QString& s) {
    // ASCII text is already canonical, and its full case folding is its lower case; lowering it here is
    // several times quicker than the general mapping, and a first search folds the whole history.
    QString out(s.size(), Qt::Uninitialized);
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // The first character beyond ASCII abandons the partly filled copy and folds the whole
        // string by the general route. The text is put in canonical form again at the end because
        // folding can undo it.
        if (u >= 0x80) return text::canonical(text::caseFolded(text::canonical(s)));
        *w++ = u >= u'A' && u <= u'Z' ? char16_t(u | 0x20) : u;
    }
    return out;
}

bool isAscii(const QString& s) {
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether ASCII `haystack` contains `lowerNeedle` (ASCII, already lowered), ignoring ASCII case.
bool asciiContainsIgnoringCase(const QString& haystack, const QString& lowerNeedle) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
    const char16_t* h = reinterpret_cast<const char16_t*>(haystack.constData());
    const char16_t* n = reinterpret_cast<const char16_t*>(lowerNeedle.constData());
    const qsizetype hs = haystack.size(), ns = lowerNeedle.size();
    for (qsizetype i = 0; i + ns <= hs; ++i) {
        if (lower(h[i]) != n[0]) continue;
        qsizetype k = 1;
        while (k < ns && lower(h[i + k]) == n[k]) ++k;
        if (k == ns) return true;
    }
    return false;
}

}  // namespace

// historySortFromString() compares against these same labels, so a changed label also changes what
// it accepts.
QString toString(HistoryListModel::Sort sort) {
    switch (sort) {
    case HistoryListModel::Sort::newest: return QStringLiteral("Newest first");
    case HistoryListModel::Sort::oldest: return QStringLiteral("Oldest first");
    case HistoryListModel::Sort::longest: return QStringLiteral("Longest first");
    }
    return {};
}

std::optional<HistoryListModel::Sort> historySortFromString(const QString& label) {
    for (auto s : HistoryListModel::allSorts())
        if (text::equal(toString(s), label)) return s;
    return std::nullopt;
}

// Compares only the data that belongs to the case. For two loaded phases that means the full
// record lists.
bool HistoryListModel::Phase::operator==(const Phase& o) const {
    if (kind != o.kind) return false;
    if (kind == Case::loaded) return records == o.records;
    if (kind == Case::unreadable) return cause == o.cause;
    return true;
}

HistoryListModel::HistoryListModel(std::shared_ptr<HistoryStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

void HistoryListModel::setPhase(Phase phase) {
    // An equal phase emits nothing and keeps the folded responses, so reloading an unchanged
    // history costs no redraw and no new folding.
    if (phase == phase_) return;
    phase_ = std::move(phase);
    // Must come before the signal: a directly connected slot may call sections() at once, and the
    // old foldings would then be matched to the new records by position.
    foldedValid_ = false;
    emit phaseChanged();
}

void HistoryListModel::setSearch(const QString& text) {
    if (text::equal(text, search_)) return;
    search_ = text;
    emit searchChanged();
}

void HistoryListModel::setSort(Sort sort) {
    if (sort == sort_) return;
    sort_ = sort;
    emit sortChanged();
}

void HistoryListModel::setAppFilter(const std::optional<QString>& name) {
    // Once both sides are known to agree on having a value, a set name implies a set filter, so
    // the second dereference is valid. Two unset filters count as the same.
    const bool same = name.has_value() == appFilter_.has_value() && (!name || text::equal(*name, *appFilter_));
    if (same) return;
    appFilter_ = name;
    emit appFilterChanged();
}

// The pointer leads into phase_ and is good only until the next setPhase().
const std::vector<HistoryRecord>* HistoryListModel::loadedRecords() const {
    return phase_.kind == Case::loaded ? &phase_.records : nullptr;
}

void HistoryListModel::loadIfNeeded() {
    // Acts only before the first load. After a failure the phase is no longer idle, so trying
    // again takes an explicit load().
    if (phase_.kind == Case::idle) load();
}

void HistoryListModel::load() {
    if (!store_) {
        setPhase(Phase::of(Case::unavailable));
        return;
    }
    setPhase(Phase::of(Case::loading));
    auto records = store_->records();
    if (records) {
        setPhase(Phase::loaded(std::move(*records)));
        return;
    }
    const HistoryStoreFailure& failure = records.error();
    // Failures that carry no unreadable error still end in the unreadable phase, with the cause
    // unknown; the log line then gives their description instead.
    const auto cause = failure.unreadable ? failure.unreadable->cause : HistoryStoreError::Cause::unknown;
    ORV_LOG_ERROR(historyList) << "history could not be read — "
                               << (failure.unreadable ? toString(cause) : failure.description);
    setPhase(Phase::unreadable(cause));
}

// Unlike load(), shows no loading phase and leaves the current list in place when the read fails.
bool HistoryListModel::reload() {
    if (!store_) return false;
    auto records = store_->records();
    if (!records) return false;
    setPhase(Phase::loaded(std::move(*records)));
    return true;
}

bool HistoryListModel::deleteRecord(const HistoryRecord& record) {
    if (!store_ || phase_.kind != Case::loaded) return false;
    // The row disappears before the store is asked, so the earlier list is kept to put back if the
    // store refuses.
    const std::vector<HistoryRecord> captured = phase_.records;
    std::vector<HistoryRecord> remaining = captured;
    std::erase_if(remaining, [&](const HistoryRecord& r) { return r.id == record.id; });
    setPhase(Phase::loaded(std::move(remaining)));
    if (!store_->deleteRecord(record.id)) {
        setPhase(Phase::loaded(captured));
        ORV_LOG_ERROR(historyList) << "history record could not be deleted";
        return false;
    }
    // Picks up what the store now holds. If this read fails, the shortened list stays and the
    // deletion still counts as done.
    reload();
    return true;
}

// Returns the number of failed deletions; 0 is also the answer when there was nothing to do or no
// loaded list. All rows go in one phase change, and the closing reload() brings back those that
// the store still holds, provided it can be read.
int HistoryListModel::deleteMany(const std::vector<HistoryRecord>& records) {
    if (!store_ || phase_.kind != Case::loaded || records.empty()) return 0;
    std::unordered_set<QUuid, QUuidHash> ids;
    for (const HistoryRecord& r : records) ids.insert(r.id);
    std::vector<HistoryRecord> remaining = phase_.records;
    std::erase_if(remaining, [&](const HistoryRecord& r) { return ids.contains(r.id); });
    setPhase(Phase::loaded(std::move(remaining)));
    int failures = 0;
    for (const HistoryRecord& r : records)
        if (!store_->deleteRecord(r.id)) ++failures;
    if (failures > 0) ORV_LOG_ERROR(historyList) << failures << " history records could not be deleted";
    reload();
    return failures;
}

bool HistoryListModel::discardUnreadable() {
    // Refused when the cause is keyOutOfReach, so in that case the stored history is left alone.
    if (!store_ || phase_.kind != Case::unreadable || phase_.cause == HistoryStoreError::Cause::keyOutOfReach)
        return false;
    const auto cause = phase_.cause;
    store_->removeAll(false);
    ORV_LOG_ERROR(historyList) << "unreadable history discarded on the user's instruction — " << toString(cause);
    setPhase(Phase::loaded({}));
    return true;
}

void HistoryListModel::clearAll() {
    if (!store_) return;
    store_->removeAll(true);
    reload();
}

QStringList HistoryListModel::applications() const {
    const auto* records = loadedRecords();
    if (!records) return {};
    // Keyed by the canonical form: plain scalar order of the normalised text, case-sensitive.
    std::map<std::u32string, QString> names;
    for (const HistoryRecord& r : *records) {
        if (!r.application) continue;
        const QString canonical = text::canonical(*r.application);
        // Sorting by UTF-16 units would put U+1F600, stored as D83D DE00, before U+FF21. Whole
        // scalars give the numeric order.
        const QList<uint> scalars = canonical.toUcs4();
        // The first record's spelling is the one shown; later names with the same canonical form
        // are dropped.
        names.try_emplace(std::u32string(scalars.begin(), scalars.end()), *r.application);
    }
    QStringList out;
    for (auto& [key, name] : names) out << name;
    return out;
}

std::vector<HistoryDaySection> HistoryListModel::sections() const {
    const auto* records = loadedRecords();
    if (!records) return {};
    // Spaces around the search text are ignored, and a search of spaces alone matches everything.
    const QString needle = text::trimmed(search_);
    const QString foldedNeedle = needle.isEmpty() ? QString() : folded(needle);
    const bool asciiNeedle = isAscii(foldedNeedle);
    if (!foldedNeedle.isEmpty() && !foldedValid_) {
        // Folded lazily: an ASCII response is searched as it is, so only the others are folded once.
        foldedResponses_.assign(records->size(), QString());
        foldedValid_ = true;
    }
    const auto matches = [&](size_t i, const QString& response) {
        // The quick path needs both sides in ASCII. A response with the Kelvin sign U+212A must
        // still match "k", which only the folded comparison finds.
        if (asciiNeedle && isAscii(response)) return asciiContainsIgnoringCase(response, foldedNeedle);
        QString& folding = foldedResponses_[i];
        // A null string marks a response not folded yet. The cache depends on the responses alone,
        // so it stays good while the search text changes.
        if (folding.isNull()) folding = folded(response);
        return folding.contains(foldedNeedle);
    };
    const std::optional<QString> filter = appFilter_ ? std::optional(text::canonical(*appFilter_)) : std::nullopt;

    // Points into the loaded records, which do not change during this call; copies are made only
    // for the records that reach a section.
    std::vector<const HistoryRecord*> kept;
    kept.reserve(records->size());
    for (size_t i = 0; i < records->size(); ++i) {
        const HistoryRecord& r = (*records)[i];
        if (!foldedNeedle.isEmpty() && !matches(i, r.response)) continue;
        if (filter && (!r.application || text::canonical(*r.application) != *filter)) continue;
        kept.push_back(&r);
    }
    if (kept.empty()) return {};

    if (sort_ == Sort::longest) {
        // Each length is counted once up front, since the sort would otherwise recount it at every
        // comparison. Equal lengths keep their stored order.
        std::vector<std::pair<qsizetype, const HistoryRecord*>> lengths;
        lengths.reserve(kept.size());
        for (const HistoryRecord* r : kept) lengths.emplace_back(text::characterCount(r->response), r);
        std::stable_sort(lengths.begin(), lengths.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        HistoryDaySection section{lengths.front().second->timestamp, {}};
        section.records.reserve(lengths.size());
        for (const auto& [len, r] : lengths) section.records.push_back(*r);
        return {std::move(section)};
    }

    const bool newest = sort_ == Sort::newest;
    std::stable_sort(kept.begin(), kept.end(), [newest](const HistoryRecord* a, const HistoryRecord* b) {
        return newest ? a->timestamp > b->timestamp : a->timestamp < b->timestamp;
    });
    auto calendar = userCalendar();
    std::vector<HistoryDaySection> out;
    std::map<UDate, size_t> index;
    // The day last found and where it ends: sorted records mostly fall in the day of the one before.
    UDate day = 0, dayEnd = 0;
    for (const HistoryRecord* r : kept) {
        const UDate at = toUDate(r->timestamp);
        // Both bounds start at 0, an empty range, so the first record always computes its day.
        // With newest first, 10:00 and 09:00 on one day share the bounds, and 23:00 of the day
        // before falls below day and computes new ones.
        if (!(at >= day && at < dayEnd)) {
            day = startOfDay(*calendar, at);
            UErrorCode status = U_ZERO_ERROR;
            calendar->setTime(day, status);
            calendar->add(UCAL_DATE, 1, status);
            // The end is the start of the next calendar day, not 24 hours later, because a day can
            // last 23 or 25 hours. If ICU fails, the range is left empty and the next record
            // computes its day again.
            dayEnd = U_SUCCESS(status) ? startOfDay(*calendar, calendar->getTime(status)) : day;
        }
        // Maps a day's start to its place in out, so a day met again adds to its existing section.
        auto [it, inserted] = index.try_emplace(day, out.size());
        if (inserted) out.push_back({fromUDate(day), {}});
        out[it->second].records.push_back(*r);
    }
    std::stable_sort(out.begin(), out.end(), [newest](const HistoryDaySection& a, const HistoryDaySection& b) {
        return newest ? a.day > b.day : a.day < b.day;
    });
    return out;
}

// Counts what remains after search and filter. It builds all sections to do so, so a caller that
// already has them should count those instead.
int HistoryListModel::visibleCount() const {
    int n = 0;
    for (const HistoryDaySection& s : sections()) n += int(s.records.size());
    return n;
}

// Looks at the loaded history without search or filter, and is false while nothing is loaded.
bool HistoryListModel::isEmpty() const {
    const auto* records = loadedRecords();
    return records && records->empty();
}

QString HistoryListModel::dayLabel(ReferenceDate date, const Clock& clock) {
    auto calendar = userCalendar();
    const UDate now = double(clock.wallNow().toMSecsSinceEpoch());
    const UDate today = startOfDay(*calendar, now);
    const UDate day = startOfDay(*calendar, toUDate(date));
    if (day == today) return QStringLiteral("Today");
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(today, status);
    // Steps back one calendar date, not 24 hours, so "Yesterday" holds across a clock change.
    // Later dates, such as tomorrow, get the formatted date below.
    calendar->add(UCAL_DATE, -1, status);
    if (day == startOfDay(*calendar, calendar->getTime(status))) return QStringLiteral("Yesterday");
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    icu::UnicodeString out;
    format->format(toUDate(date), out);
    return fromIcu(out);
}

// Joins the day label and the short local time with a bullet, for example "Today • 14:05" where
// the locale uses a 24-hour clock.
QString HistoryListModel::timestampLabel(ReferenceDate date, const Clock& clock) {
    auto calendar = userCalendar();
    const QString day = dayLabel(fromUDate(startOfDay(*calendar, toUDate(date))), clock);
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    icu::UnicodeString time;
    format->format(toUDate(date), time);
    return day + QStringLiteral(" \u2022 ") + fromIcu(time);
}

}  // namespace orvelle::storage
