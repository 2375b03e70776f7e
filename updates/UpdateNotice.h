#pragma once

#include "updates/UpdateDecision.h"
#include "updates/UpdateStage.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::updates {


// The short update notice of the update bar and the menu row, built afresh from the stage, the pending
// decision and the date. It also remembers when a version was first offered, so that a notice becomes
// overdue once the same version has waited for a week.
struct UpdateNotice {
    enum class Weight { quiet, overdue };

    QString words;
    std::optional<QString> action;  // "Restart" or "Retry"
    Weight weight = Weight::quiet;
    std::optional<QString> version;

    bool operator==(const UpdateNotice&) const = default;

    static inline const QString firstSeenVersionKey = QStringLiteral("updateFirstSeenVersion");
    static inline const QString firstSeenAtKey = QStringLiteral("updateFirstSeenAt");
    static constexpr qint64 overdueSeconds = 604800;

    // Absent when there is nothing to tell.
    static std::optional<UpdateNotice> make(const UpdateStage& stage, const UpdateDecision& pending,
                                               const QDateTime& now, const UserDefaults& defaults);
    static bool isOverdue(const std::optional<QString>& version, const QDateTime& now, const UserDefaults& defaults);
    static void recordFirstSeen(const QString& version, const QDateTime& now, UserDefaults& defaults);
};

}  // namespace orvelle::updates
