/*
 * Moves the statistics tile between idle, loading, loaded and unavailable, and turns loaded
 * figures into display text. setAccount shows a saved copy if there is one, refreshIfNeeded then
 * chooses between a quiet refresh and a full load, and a good answer from either goes through
 * applyFresh, which shows and stores it. Each request remembers the generation it began under; an
 * account change or a reset raises that number, so a late answer finishes its future without
 * touching the state.
 */
#include "services/StatsModel.h"

#include "services/NetworkingLog.h"

namespace orvelle::services {

StatsModel::StatsModel(ControlPlaneTransport transport, QTimeZone timeZone,
                       std::shared_ptr<StatsSnapshotStoring> snapshots, QObject* parent)
    : QObject(parent),
      client_(std::move(transport)),
      timeZone_(std::move(timeZone)),
      snapshots_(std::move(snapshots)) {}

// Like the two setters below, this stores the value before emitting, so slots read the new state,
// and stays silent when nothing changed.
void StatsModel::setPhase(Phase p) {
    if (p == phase_) return;
    phase_ = std::move(p);
    emit phaseChanged();
}
void StatsModel::setShowingSaved(bool s) {
    if (s == showingSaved_) return;
    showingSaved_ = s;
    emit showingSavedChanged();
}
void StatsModel::setAccountValue(std::optional<QString> a) {
    if (a == account_) return;
    account_ = std::move(a);
    emit accountChanged();
}
void StatsModel::bumpGeneration() {
    ++generation_;
    emit generationChanged();
}

std::optional<UsageStats> StatsModel::saved() const {
    // The store may be null; the model then works without saved copies.
    if (!account_ || !snapshots_) return std::nullopt;
    return snapshots_->load(*account_);
}

void StatsModel::setAccount(const QString& account) {
    // Setting the same account again must not raise the generation, or an answer already on its
    // way would be thrown out.
    if (account_ == account) return;
    // Raised before the account changes, so that a request started by a slot on accountChanged
    // carries the new number and its answer is kept.
    bumpGeneration();
    setAccountValue(account);
    if (auto figures = saved()) {
        setPhase(Phase::loaded(*figures));
        setShowingSaved(true);
    } else {
        setPhase(Phase::idle());
    }
}

Async<Done> StatsModel::refreshIfNeeded() {
    if (showingSaved_) return refresh();
    // With showingSaved false, only idle sends a request. A tile that is unavailable stays so
    // until load or refresh is called directly.
    if (phase_.kind == Phase::Kind::idle) return load();
    return Async<Done>::ready(Done{});
}

// Callers compare generations first: the figures are saved under the current account, so a stale
// answer would land in another user's entry.
void StatsModel::applyFresh(const UsageStats& stats) {
    setPhase(Phase::loaded(stats));
    setShowingSaved(false);
    if (account_ && snapshots_) snapshots_->save(stats, *account_);
}

Async<Done> StatsModel::refresh() {
    // With no figures on display there is nothing to preserve, so this becomes a full load.
    // Otherwise the phase is left alone and the old numbers stay visible during the request.
    if (phase_.kind != Phase::Kind::loaded) return load();
    const qint64 generation = generation_;
    Async<Done>::Promise done;
    client_.stats(timeZone_).then(this, [this, generation, done](ControlPlaneResult<UsageStats> r) {
        if (generation == generation_) {
            if (r) applyFresh(*r);
            else ORV_LOG_ERROR(stats) << "stats refresh failed — keeping the numbers already shown";
        }
        // Resolved for dropped and failed answers too; Done says that the request is over, not
        // that it succeeded.
        done.resolve(Done{});
    });
    return done.future();
}

Async<Done> StatsModel::load() {
    // The loading phase carries no figures, so any numbers on display disappear here, unlike in
    // refresh.
    setPhase(Phase::loading());
    const qint64 generation = generation_;
    Async<Done>::Promise done;
    client_.stats(timeZone_).then(this, [this, generation, done](ControlPlaneResult<UsageStats> r) {
        if (generation == generation_) {
            if (r) {
                applyFresh(*r);
            } else if (auto figures = saved()) {
                ORV_LOG_ERROR(stats) << "stats could not be read — showing the last figures saved on this device";
                // showingSaved is left as it was, so this fallback does not by itself make
                // refreshIfNeeded ask again.
                setPhase(Phase::loaded(*figures));
            } else {
                ORV_LOG_ERROR(stats) << "stats could not be read — the tile says so rather than showing zeroes";
                setPhase(Phase::unavailable());
            }
        }
        done.resolve(Done{});
    });
    return done.future();
}

void StatsModel::reset() {
    bumpGeneration();
    setPhase(Phase::idle());
    setShowingSaved(false);
    if (account_) {
        // The entry is found by account, so it has to be cleared before the account is forgotten.
        if (snapshots_) snapshots_->clear(*account_);
        setAccountValue(std::nullopt);
    }
}

std::optional<QString> StatsModel::timeSavedText() const {
    return phase_.stats ? phase_.stats->timeSavedText() : std::nullopt;
}

QString StatsModel::placeholderText() const {
    switch (phase_.kind) {
    case Phase::Kind::idle:
    case Phase::Kind::loading: return QStringLiteral("Working it out\u2026");
    case Phase::Kind::unavailable: return QStringLiteral("Your figures are unavailable right now.");
    case Phase::Kind::loaded: break;
    }
    // Only the loaded kind gets here, and Phase::loaded fills in stats. A loaded phase built by
    // hand without figures would break this dereference.
    return phase_.stats->isEmpty() ? QStringLiteral("Dictate something and this fills in.") : QString();
}

bool StatsModel::hasNoFigures() const { return phase_.stats && phase_.stats->isEmpty(); }

// Absent figures are left out along with their separator: 12345 words and a multiplier of 2.5 give
// both parts joined by " - ", the multiplier alone gives just its own sentence, and neither gives
// nullopt.
std::optional<QString> StatsModel::summaryText() const {
    if (!phase_.stats) return std::nullopt;
    QStringList parts;
    if (phase_.stats->words) parts.append(groupedNumber(*phase_.stats->words) + QStringLiteral(" words"));
    if (phase_.stats->multiplier)
        parts.append(QStringLiteral("you speak ") + multiplierFormat(*phase_.stats->multiplier) +
                     QStringLiteral(" faster than you type"));
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" - "));
}

std::optional<QString> StatsModel::minutesThisWeekText() const {
    if (!phase_.stats || !phase_.stats->minutesThisWeek) return std::nullopt;
    return QString::number(*phase_.stats->minutesThisWeek) + QStringLiteral(" min this week");
}

std::optional<QString> StatsModel::wordsThisMonthText() const {
    if (!phase_.stats || !phase_.stats->wordsThisMonth) return std::nullopt;
    return groupedNumber(*phase_.stats->wordsThisMonth) + QStringLiteral(" words this month");
}

}  // namespace orvelle::services
