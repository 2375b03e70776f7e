/*
 * Defines what can prompt an update check and the timing that limits it. Callers pass in the last
 * check, the dictation state and the present time, so shouldCheck keeps no state of its own.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace orvelle::updates {

enum class UpdateCheckTrigger { launch, interval, wake, networkReachable, dictationFinished };
// Kept by hand: a new trigger must be added here and in toString.
constexpr std::array<UpdateCheckTrigger, 5> allUpdateCheckTriggers{
    UpdateCheckTrigger::launch, UpdateCheckTrigger::interval, UpdateCheckTrigger::wake,
    UpdateCheckTrigger::networkReachable, UpdateCheckTrigger::dictationFinished};
QString toString(UpdateCheckTrigger trigger);

// The watcher's timer period and the least time between two checks.
struct UpdateCheckSchedule {
    double interval = 900;
    // In seconds, so 5 minutes against the 15 of interval.
    double debounce = 300;

    bool shouldCheck(UpdateCheckTrigger trigger, const std::optional<QDateTime>& lastChecked, bool isDictating,
                     const QDateTime& now) const;

    bool operator==(const UpdateCheckSchedule&) const = default;
};

}  // namespace orvelle::updates
