/*
 * Turns asks, refused prompts and repeated readings of the permission states into analytics events
 * and lifecycle facts. Each context keeps its own last reading, and only a difference from it is
 * reported; ask times are kept per permission and shared by the contexts. An Accessibility ask is
 * also written to the defaults, so that resolvePendingGrant can report the grant after a relaunch.
 * Changes end in granted or denied, which feed both outputs.
 */
#include "telemetry/PermissionTelemetry.h"

#include "core/UserDefaults.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/Telemetry.h"

namespace orvelle::telemetry {

namespace {
services::LifecycleFactsClient::Permission factPermission(PermissionType type) {
    return type == PermissionType::microphone ? services::LifecycleFactsClient::Permission::microphone
                                              : services::LifecycleFactsClient::Permission::accessibility;
}
}  // namespace

PermissionTelemetry::PermissionTelemetry(Telemetry& telemetry, LifecycleFacts& facts, UserDefaults& defaults,
                                               Clock& clock, const platform::AccessibilityTrust& accessibility,
                                               QObject* parent)
    : QObject(parent),
      telemetry_(telemetry),
      facts_(facts),
      defaults_(defaults),
      clock_(clock),
      accessibility_(accessibility) {}

std::optional<QDateTime> PermissionTelemetry::askedAt(PermissionType type) const {
    const auto it = askedAt_.constFind(int(type));
    if (it == askedAt_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<PermissionTelemetry::Observation> PermissionTelemetry::observed(PermissionContext context) const {
    const auto it = observed_.constFind(int(context));
    if (it == observed_.constEnd()) return std::nullopt;
    return *it;
}

void PermissionTelemetry::viewed(PermissionType type, PermissionContext context) {
    const QDateTime now = clock_.wallNow();
    askedAt_.insert(int(type), now);
    // Only this ask is persisted; a microphone ask lives in memory and is gone after a relaunch.
    // Asking again overwrites the stored date, so the latest ask is the one timed.
    if (type == PermissionType::accessibility) defaults_.setDate(pendingAccessibilityKey, now);
    telemetry_.track(TelemetryEvent::permissionViewed(type, context));
}

void PermissionTelemetry::microphoneDenied(PermissionContext context) {
    // Lowers an existing baseline so that the next observe compares false with false and does not
    // report the same refusal again as switched off. Without a baseline none is created, because
    // the Accessibility state is not known here.
    if (auto it = observed_.find(int(context)); it != observed_.end()) it->microphone = false;
    denied(PermissionType::microphone, context, PromptAction::dontAllow);
}

void PermissionTelemetry::denied(PermissionType type, PermissionContext context, PromptAction action) {
    telemetry_.track(TelemetryEvent::permissionDenied(type, context, action));
    facts_.record(services::LifecycleFactsClient::Fact::permissionDenied(factPermission(type)));
}

void PermissionTelemetry::observe(bool microphoneGranted, bool accessibilityGranted, PermissionContext context) {
    const Observation now{microphoneGranted, accessibilityGranted};
    const auto it = observed_.constFind(int(context));
    if (it == observed_.constEnd()) {
        observed_.insert(int(context), now);  // the first look only sets the baseline
        return;
    }
    // Copied before the insert below, which replaces the value this iterator points at.
    const Observation before = *it;
    observed_.insert(int(context), now);
    const auto changed = [&](PermissionType type, bool was, bool is) {
        if (was == is) return;
        if (is) granted(type, context, askedAt(type));
        else denied(type, context, PromptAction::switchedOff);
    };
    changed(PermissionType::microphone, before.microphone, now.microphone);
    changed(PermissionType::accessibility, before.accessibility, now.accessibility);
}

void PermissionTelemetry::forgetObservation(PermissionContext context) { observed_.remove(int(context)); }

void PermissionTelemetry::granted(PermissionType type, PermissionContext context, std::optional<QDateTime> asked) {
    if (type == PermissionType::accessibility) defaults_.remove(pendingAccessibilityKey);
    std::optional<qint64> seconds;
    // Seconds are given only for onboarding and a known ask. They are worked out before the ask is
    // forgotten, and the ask is cleared in every context, so a later grant cannot be timed from
    // it.
    if (context == PermissionContext::onboarding && asked) seconds = secondsSince(*asked);
    askedAt_.remove(int(type));
    telemetry_.track(TelemetryEvent::permissionGranted(type, context, seconds));
    facts_.record(services::LifecycleFactsClient::Fact::permissionGranted(factPermission(type)));
}

qint64 PermissionTelemetry::secondsSince(const QDateTime& date) const {
    return date.msecsTo(clock_.wallNow()) / 1000;
}

// Settles an Accessibility ask left in the defaults. If access is now trusted, the grant is
// reported from the stored date, and granted removes the key, so a second call finds nothing.
void PermissionTelemetry::resolvePendingGrant() {
    const auto pending = defaults_.date(pendingAccessibilityKey);
    if (!pending) return;
    if (accessibility_.isAccessibilityTrusted()) {
        const PermissionContext context =
            defaults_.boolean(onboardingCompleteKey) ? PermissionContext::settings : PermissionContext::onboarding;
        granted(PermissionType::accessibility, context, *pending);
        return;
    }
    // Still not trusted: the ask is kept until it is older than the lifetime. At exactly 86400
    // seconds it stays, one millisecond later it goes.
    if (double(pending->msecsTo(clock_.wallNow())) / 1000.0 > pendingGrantLifetime) defaults_.remove(pendingAccessibilityKey);
}

}  // namespace orvelle::telemetry
