/*
 * Decides whether a trigger may start a check now, and gives triggers their text names. The order
 * of the tests matters: a dictation blocks even the launch check, while launch passes whatever the
 * last check's time.
 */
#include "updates/UpdateCheckSchedule.h"

namespace orvelle::updates {

QString toString(UpdateCheckTrigger trigger) {
    switch (trigger) {
    case UpdateCheckTrigger::launch: return QStringLiteral("launch");
    case UpdateCheckTrigger::interval: return QStringLiteral("interval");
    case UpdateCheckTrigger::wake: return QStringLiteral("wake");
    case UpdateCheckTrigger::networkReachable: return QStringLiteral("networkReachable");
    case UpdateCheckTrigger::dictationFinished: return QStringLiteral("dictationFinished");
    }
    return {};
}

bool UpdateCheckSchedule::shouldCheck(UpdateCheckTrigger trigger, const std::optional<QDateTime>& lastChecked,
                                      bool isDictating, const QDateTime& now) const {
    if (isDictating) return false;
    if (trigger == UpdateCheckTrigger::launch) return true;
    if (!lastChecked) return true;
    // Milliseconds become seconds, the unit of debounce: at 300, a check 299.9 s ago refuses and
    // one exactly 300 s ago allows.
    const double elapsed = lastChecked->msecsTo(now) / 1000.0;
    // A clock that moved back does not hold a check back.
    if (elapsed < 0) return true;
    return elapsed >= debounce;
}

}  // namespace orvelle::updates
