#pragma once

#include "core/EnumText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <random>

namespace orvelle::services {

// Why the user deletes the account, as the deletion survey offers it.
enum class DeletionReason { notUsing, notAccurate, tooExpensive, switchingApp, notExpected, other };

QString toString(DeletionReason reason);
std::optional<DeletionReason> enumFromString(QStringView text, std::type_identity<DeletionReason>);
QString label(DeletionReason reason);
// The question asking for a free-text detail; only these reasons carry a detail.
std::optional<QString> detailPrompt(DeletionReason reason);

namespace DeletionReasons {
inline const QList<DeletionReason> allCases = {DeletionReason::notUsing,    DeletionReason::notAccurate,
                                               DeletionReason::tooExpensive, DeletionReason::switchingApp,
                                               DeletionReason::notExpected, DeletionReason::other};

// Every reason but `other` in a fresh random order, then `other`.
template <typename Generator>
QList<DeletionReason> offered(Generator& generator) {
    QList<DeletionReason> reasons;
    for (DeletionReason r : allCases)
        if (r != DeletionReason::other) reasons.append(r);
    std::shuffle(reasons.begin(), reasons.end(), generator);
    reasons.append(DeletionReason::other);
    return reasons;
}
QList<DeletionReason> offered();
}  // namespace DeletionReasons

// The answer to the deletion survey.
struct DeletionFeedback {
    static constexpr int maxDetailLength = 1000;  // characters as a person counts them

    std::optional<DeletionReason> reason;
    QString detail;
    QString platform;

    // {"reason", "detail" (only for reasons that ask for one, trimmed, not blank), "platform"}.
    std::optional<QByteArray> jsonBody() const;

    friend bool operator==(const DeletionFeedback&, const DeletionFeedback&) = default;
};

}  // namespace orvelle::services
