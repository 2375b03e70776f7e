#pragma once

#include "core/Clock.h"
#include "core/TelemetryVocabulary.h"
#include "platform/AccessibilityTrust.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::telemetry {

class LifecycleFacts;
class Telemetry;

// How users get through the microphone and Accessibility permissions: asks, grants (with the seconds a
// grant took during onboarding, also across a relaunch for Accessibility) and refusals, worked out from
// the states the screens read again and again. Every grant and refusal is also a lifecycle fact. Main thread.
class PermissionTelemetry final : public QObject {
    Q_OBJECT
public:
    static inline const QString pendingAccessibilityKey = QStringLiteral("telemetry.pendingGrant.accessibility");
    static inline const QString onboardingCompleteKey = QStringLiteral("mac.onboarding.complete");
    static constexpr double pendingGrantLifetime = 86400;  // seconds

    struct Observation {
        bool microphone;
        bool accessibility;
        friend bool operator==(const Observation&, const Observation&) = default;
    };

    PermissionTelemetry(Telemetry& telemetry, LifecycleFacts& facts, UserDefaults& defaults, Clock& clock,
                           const platform::AccessibilityTrust& accessibility, QObject* parent = nullptr);

    void viewed(PermissionType type, PermissionContext context);
    void microphoneDenied(PermissionContext context);
    void observe(bool microphoneGranted, bool accessibilityGranted, PermissionContext context);
    void forgetObservation(PermissionContext context);
    void resolvePendingGrant();
    void granted(PermissionType type, PermissionContext context, std::optional<QDateTime> askedAt);
    // Whole seconds from `date` to now, toward zero; negative for a date ahead.
    qint64 secondsSince(const QDateTime& date) const;

    std::optional<QDateTime> askedAt(PermissionType type) const;
    std::optional<Observation> observed(PermissionContext context) const;

private:
    void denied(PermissionType type, PermissionContext context, PromptAction action);

    Telemetry& telemetry_;
    LifecycleFacts& facts_;
    UserDefaults& defaults_;
    Clock& clock_;
    const platform::AccessibilityTrust& accessibility_;
    QHash<int, QDateTime> askedAt_;
    QHash<int, Observation> observed_;
};

}  // namespace orvelle::telemetry
