/*
 * Holds the state behind the statistics tile, with a separate signal for the phase, the account,
 * the generation and the saved-copy flag. A caller sets an account and then asks for a refresh,
 * whose future completes when the request is over. The text getters are worked out from the
 * current phase on each call, so a view reads them again after phaseChanged.
 */
#pragma once

#include "services/StatsClient.h"
#include "services/StatsSnapshot.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace orvelle::services {

// The statistics tile's state: the signed-in user's figures, fresh from the service or, while those are on
// their way, the copy saved on this device. Answers for an earlier account or from before a reset are dropped.
class StatsModel : public QObject {
    Q_OBJECT
public:
    // Equality includes the figures, so going from one loaded phase to another with different
    // numbers counts as a change and is signalled.
    struct Phase {
        enum class Kind { loaded, idle, loading, unavailable };
        // The initialiser is needed: the zero enumerator is loaded, and idle() relies on this
        // default.
        Kind kind = Kind::idle;
        std::optional<UsageStats> stats;  // loaded

        static Phase loaded(UsageStats s) { return {Kind::loaded, std::move(s)}; }
        static Phase idle() { return {}; }
        static Phase loading() { return {Kind::loading, std::nullopt}; }
        static Phase unavailable() { return {Kind::unavailable, std::nullopt}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    StatsModel(ControlPlaneTransport transport, QTimeZone timeZone, std::shared_ptr<StatsSnapshotStoring> snapshots, QObject* parent = nullptr);

    const Phase& phase() const { return phase_; }
    qint64 generation() const { return generation_; }
    const std::optional<QString>& account() const { return account_; }
    bool showingSaved() const { return showingSaved_; }

    void setAccount(const QString& account);
    Async<Done> refreshIfNeeded();
    Async<Done> refresh();
    Async<Done> load();
    void reset();

    std::optional<UsageStats> stats() const { return phase_.stats; }
    std::optional<QString> timeSavedText() const;
    QString placeholderText() const;
    bool hasNoFigures() const;
    bool isUnavailable() const { return phase_.kind == Phase::Kind::unavailable; }
    std::optional<QString> summaryText() const;
    std::optional<QString> minutesThisWeekText() const;
    std::optional<QString> wordsThisMonthText() const;

signals:
    void phaseChanged();
    void generationChanged();
    void accountChanged();
    void showingSavedChanged();

private:
    void setPhase(Phase p);
    void setShowingSaved(bool s);
    void setAccountValue(std::optional<QString> a);
    void bumpGeneration();
    void applyFresh(const UsageStats& stats);
    std::optional<UsageStats> saved() const;

    Phase phase_;
    // Raised by a change of account and by reset, and never lowered, so an old number cannot
    // become current again.
    qint64 generation_ = 0;
    StatsClient client_;
    QTimeZone timeZone_;
    std::shared_ptr<StatsSnapshotStoring> snapshots_;
    std::optional<QString> account_;
    // Set when setAccount finds a saved copy; cleared by a fresh answer or a reset.
    bool showingSaved_ = false;
};

}  // namespace orvelle::services
