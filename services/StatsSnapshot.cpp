/*
 * Keeps each account's usage figures as compact JSON in its own defaults entry.
 */
#include "services/StatsSnapshot.h"

#include "services/JsonReader.h"

namespace orvelle::services {

std::optional<UsageStats> DefaultsStatsSnapshot::load(const QString& account) const {
    auto data = defaults_->data(key(account));
    if (!data) return std::nullopt;
    // An entry that does not decode gives nullopt, just like a missing one, so callers simply load
    // anew.
    return json::decodeValue<UsageStats>(*data);
}

void DefaultsStatsSnapshot::save(const UsageStats& stats, const QString& account) {
    defaults_->setData(key(account), json::compact(stats.toJson()));
}

void DefaultsStatsSnapshot::clear(const QString& account) { defaults_->remove(key(account)); }

}  // namespace orvelle::services
