/*
 * Turns the update stage and the pending decision into a short notice, then weighs it by how long
 * its version has been known. Building a notice only reads the defaults; the age comes from what
 * recordFirstSeen stored earlier, so without that call a notice stays quiet.
 */
#include "updates/UpdateNotice.h"

#include "core/UserDefaults.h"

namespace orvelle::updates {

std::optional<UpdateNotice> UpdateNotice::make(const UpdateStage& stage, const UpdateDecision& pending,
                                                     const QDateTime& now, const UserDefaults& defaults) {
    std::optional<QString> pendingVersion;
    if (pending.offer()) pendingVersion = pending.offer()->version;
    // Kept as a lambda so that the offer is dereferenced only in the cases that call it; failed
    // checks for an offer first.
    const auto stageVersion = [&] { return std::optional<QString>(stage.offer()->version); };

    UpdateNotice notice;
    using K = UpdateStage::Kind;
    switch (stage.kind()) {
    case K::found:
        notice.words = QStringLiteral("Update available");
        notice.version = stageVersion();
        break;
    case K::downloading:
    case K::extracting:
        notice.words = QStringLiteral("Downloading update");
        notice.version = pendingVersion;
        break;
    case K::readyToRelaunch:
        notice.words = QStringLiteral("Update ready");
        notice.action = QStringLiteral("Restart");
        notice.version = stageVersion();
        break;
    case K::failed:
        notice.words = QStringLiteral("Update failed");
        notice.action = QStringLiteral("Retry");
        notice.version = stage.offer() ? stageVersion() : pendingVersion;
        break;
    case K::installing:
        notice.words = QStringLiteral("Installing update");
        notice.version = pendingVersion;
        break;
    case K::idle:
        if (pending.isNone()) return std::nullopt;
        notice.words = QStringLiteral("Update available");
        notice.version = pendingVersion;
        break;
    case K::checking:
    case K::upToDate: return std::nullopt;
    }
    // Runs after the switch because the age belongs to the version chosen there.
    notice.weight = isOverdue(notice.version, now, defaults) ? Weight::overdue : Weight::quiet;
    return notice;
}

bool UpdateNotice::isOverdue(const std::optional<QString>& version, const QDateTime& now,
                                const UserDefaults& defaults) {
    if (!version) return false;
    // The stored date counts only for the stored version, so a newer one does not inherit its age.
    if (defaults.string(firstSeenVersionKey) != *version) return false;
    const auto since = defaults.date(firstSeenAtKey);
    if (!since) return false;
    // The limit is inclusive, and a first-seen date in the future gives a negative number, hence
    // not overdue.
    return since->secsTo(now) >= overdueSeconds;
}

void UpdateNotice::recordFirstSeen(const QString& version, const QDateTime& now, UserDefaults& defaults) {
    // Keeping the first date for a repeated version lets the wait add up over many calls.
    if (defaults.string(firstSeenVersionKey) == version) return;
    defaults.setString(firstSeenVersionKey, version);
    defaults.setDate(firstSeenAtKey, now);
}

}  // namespace orvelle::updates
