/*
 * Decides whether an update action may go ahead now, given the kind of request, the dictation
 * activity and the current time. Both public checks finish in the same quiet-time rule,
 * coolingOff, and differ in how a running dictation affects a user's own request. The time is
 * passed in, so nothing here reads a clock.
 */
#include "updates/UpdatePolicy.h"

namespace orvelle::updates {

QString toString(const UpdateRefusal& refusal) {
    if (!refusal.isCoolingOff()) return QStringLiteral("dictationInProgress");
    return QStringLiteral("coolingOff(%1s)").arg(refusal.remaining(), 0, 'f', 0);
}

std::optional<UpdateRefusal> UpdatePolicy::coolingOff(const DictationActivity& activity, const QDateTime& now) const {
    if (!activity.lastFinished) return std::nullopt;
    // Dividing by 1000.0 keeps fractions of a second. Finished 200 s ago with a cooldown of 1200
    // leaves 1000.
    const double elapsed = activity.lastFinished->msecsTo(now) / 1000.0;
    // A clock that moved back restarts the whole quiet time.
    const double remaining = elapsed >= 0 ? cooldown - elapsed : cooldown;
    // Strictly above 0, so the wait ends at exactly cooldown seconds.
    if (remaining > 0) return UpdateRefusal::coolingOff(remaining);
    return std::nullopt;
}

std::optional<UpdateRefusal> UpdatePolicy::refusal(UpdateCheckKind kind, const DictationActivity& activity,
                                                   const QDateTime& now) const {
    // Tested before the kind, so a running dictation also holds back a user's request.
    if (activity.isDictating) return UpdateRefusal::dictationInProgress();
    if (kind == UpdateCheckKind::userInitiated) return std::nullopt;
    return coolingOff(activity, now);
}

std::optional<UpdateRefusal> UpdatePolicy::scheduledOnlyRefusal(UpdateCheckKind kind,
                                                                const DictationActivity& activity,
                                                                const QDateTime& now) const {
    if (kind == UpdateCheckKind::userInitiated) return std::nullopt;
    if (activity.isDictating) return UpdateRefusal::dictationInProgress();
    return coolingOff(activity, now);
}

}  // namespace orvelle::updates
