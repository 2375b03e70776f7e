#pragma once

#include "core/UserDefaults.h"
#include "services/UsageStats.h"

#include <optional>

namespace orvelle::services {

// The last figures fetched for an account, kept on this device.
class StatsSnapshotStoring {
public:
    virtual ~StatsSnapshotStoring() = default;
    virtual std::optional<UsageStats> load(const QString& account) const = 0;
    virtual void save(const UsageStats& stats, const QString& account) = 0;
    virtual void clear(const QString& account) = 0;
};

// One user-defaults entry per account, "stats.lastAnswer.<account>", holding the figures as JSON.
class DefaultsStatsSnapshot final : public StatsSnapshotStoring {
public:
    explicit DefaultsStatsSnapshot(UserDefaults& defaults) : defaults_(&defaults) {}
    std::optional<UsageStats> load(const QString& account) const override;
    void save(const UsageStats& stats, const QString& account) override;
    void clear(const QString& account) override;
    static QString key(const QString& account) { return QStringLiteral("stats.lastAnswer.") + account; }

private:
    UserDefaults* defaults_;
};

}  // namespace orvelle::services
