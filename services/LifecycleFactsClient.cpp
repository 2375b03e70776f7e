/*
 * Turns an onboarding fact into a flat map of strings, adds the platform when one is known, and
 * posts the result as compact JSON. The fact's kind decides which optional is read, so encoding
 * relies on the matching one being filled. The enum parsers compare their input with the output of
 * toString, so each wire name is written only once.
 */
#include "services/LifecycleFactsClient.h"

#include <QJsonObject>

namespace orvelle::services {

using Permission = LifecycleFactsClient::Permission;
using Step = LifecycleFactsClient::Step;

// The last case leaves the switch so that the function returns a value on every path.
QString toString(Permission p) {
    switch (p) {
    case Permission::microphone: return QStringLiteral("microphone");
    case Permission::accessibility: return QStringLiteral("accessibility");
    case Permission::keyboard: return QStringLiteral("keyboard");
    case Permission::fullAccess: break;
    }
    return QStringLiteral("full_access");
}

QString toString(Step s) { return s == Step::connectors ? QStringLiteral("connectors") : QStringLiteral("name_learning"); }

// The match is exact, so "Microphone" gives nothing. A new enumerator must join this list too, or
// its text could be written but not read back.
std::optional<Permission> enumFromString(QStringView text, std::type_identity<Permission>) {
    for (Permission p : {Permission::microphone, Permission::accessibility, Permission::keyboard, Permission::fullAccess})
        if (toString(p) == text) return p;
    return std::nullopt;
}

std::optional<Step> enumFromString(QStringView text, std::type_identity<Step>) {
    for (Step s : {Step::connectors, Step::nameLearning})
        if (toString(s) == text) return s;
    return std::nullopt;
}

// The permission kinds must carry a permission and stepSkipped a step, because the optionals are
// dereferenced without a check.
QMap<QString, QString> LifecycleFactsClient::encode(const Fact& fact) {
    const QString factKey = QStringLiteral("fact"), detailKey = QStringLiteral("detail");
    switch (fact.kind) {
    case Fact::Kind::permissionDenied:
        return {{factKey, QStringLiteral("permission_denied")}, {detailKey, toString(*fact.permission)}};
    case Fact::Kind::permissionGranted:
        return {{factKey, QStringLiteral("permission_granted")}, {detailKey, toString(*fact.permission)}};
    case Fact::Kind::stepSkipped: return {{factKey, QStringLiteral("step_skipped")}, {detailKey, toString(*fact.step)}};
    case Fact::Kind::setupStarted: return {{factKey, QStringLiteral("setup_started")}};
    case Fact::Kind::onboardingCompleted: break;
    }
    return {{factKey, QStringLiteral("onboarding_completed")}};
}

Async<bool> LifecycleFactsClient::send(const Fact& fact) const {
    QJsonObject body;
    const auto fields = encode(fact);
    for (auto it = fields.begin(); it != fields.end(); ++it) body.insert(it.key(), it.value());
    if (auto platform = ClientPlatform::value()) body.insert(QStringLiteral("platform"), *platform);
    // The caller learns success or failure only; the reason for a failure is dropped here.
    return transport_.sendIgnoringAnswer("POST", QStringLiteral("/api/v1/lifecycle/facts"), json::compact(body))
        .map([](ControlPlaneResult<Done> r) { return r.has_value(); });
}

}  // namespace orvelle::services
