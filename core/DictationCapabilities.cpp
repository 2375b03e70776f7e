/*
 * Decides whether a request may start and gives the refusal reasons and flows their text forms.
 * The functions keep no state and depend only on their arguments.
 */
#include "core/DictationCapabilities.h"

#include "core/Text.h"

namespace orvelle {

QString toString(DegradedReason reason) {
    switch (reason) {
    case DegradedReason::noMicrophone: return QStringLiteral("noMicrophone");
    case DegradedReason::offline: return QStringLiteral("offline");
    case DegradedReason::noFullAccess: return QStringLiteral("noFullAccess");
    case DegradedReason::secureField: return QStringLiteral("secureField");
    case DegradedReason::captureHostUnavailable: return QStringLiteral("captureHostUnavailable");
    }
    return {};
}

std::optional<DegradedReason> enumFromString(QStringView text, std::type_identity<DegradedReason>) {
    // Compares with what toString writes, so both directions share one set of names; a reason must
    // be listed in allDegradedReasons to be found.
    for (auto r : allDegradedReasons)
        if (text == toString(r)) return r;
    return std::nullopt;
}

// The first failing check wins: offline without a microphone gives noMicrophone.
// captureHostUnavailable does not come from here, as no field of the context tells of it.
std::optional<DegradedReason> refusalFor(const CapabilityContext& c) {
    if (!c.micAvailable) return DegradedReason::noMicrophone;
    if (!c.networkAvailable) return DegradedReason::offline;
    if (!c.hasFullAccess) return DegradedReason::noFullAccess;
    if (c.secureField) return DegradedReason::secureField;
    return std::nullopt;
}

QString toString(SourceFlow flow) {
    return flow == SourceFlow::dictation ? QStringLiteral("dictation") : QStringLiteral("selectToAct");
}

bool operator==(const InsertableResult& a, const InsertableResult& b) {
    return text::equal(a.text, b.text) && a.language == b.language && a.sourceFlow == b.sourceFlow &&
           a.appContext == b.appContext;
}

}  // namespace orvelle
