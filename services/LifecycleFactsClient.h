/*
 * Models an onboarding event as a kind with at most one detail, and declares the client that
 * encodes and posts it. Callers build a fact with one of its factories and pass it to send, which
 * uses encode for the fields. The text conversions beside the class supply the detail values.
 */
#pragma once

#include "core/EnumText.h"
#include "services/ControlPlaneTransport.h"

#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace orvelle::services {

// Tells the control plane how onboarding goes, one fact per call.
class LifecycleFactsClient {
public:
    enum class Permission { microphone, accessibility, keyboard, fullAccess };
    enum class Step { connectors, nameLearning };

    // The kind tells which optional is set: a permission for the two permission kinds, a step for
    // stepSkipped, neither for the rest. The factories keep this pairing, which encode depends on.
    struct Fact {
        enum class Kind { permissionDenied, permissionGranted, stepSkipped, setupStarted, onboardingCompleted };
        Kind kind;
        std::optional<Permission> permission;
        std::optional<Step> step;

        static Fact permissionDenied(Permission p) { return {Kind::permissionDenied, p, std::nullopt}; }
        static Fact permissionGranted(Permission p) { return {Kind::permissionGranted, p, std::nullopt}; }
        static Fact stepSkipped(Step s) { return {Kind::stepSkipped, std::nullopt, s}; }
        static Fact setupStarted() { return {Kind::setupStarted, std::nullopt, std::nullopt}; }
        static Fact onboardingCompleted() { return {Kind::onboardingCompleted, std::nullopt, std::nullopt}; }
        friend bool operator==(const Fact&, const Fact&) = default;
    };

    explicit LifecycleFactsClient(ControlPlaneTransport transport) : transport_(std::move(transport)) {}

    // {"fact": ..., "detail": ...} without "platform".
    static QMap<QString, QString> encode(const Fact& fact);
    // True when the service took the fact; a failure is recorded.
    Async<bool> send(const Fact& fact) const;

private:
    ControlPlaneTransport transport_;
};

QString toString(LifecycleFactsClient::Permission p);
QString toString(LifecycleFactsClient::Step s);
// Overloads cannot differ by return type alone, so the empty type_identity argument selects the
// enum to parse.
std::optional<LifecycleFactsClient::Permission> enumFromString(QStringView text, std::type_identity<LifecycleFactsClient::Permission>);
std::optional<LifecycleFactsClient::Step> enumFromString(QStringView text, std::type_identity<LifecycleFactsClient::Step>);

}  // namespace orvelle::services
