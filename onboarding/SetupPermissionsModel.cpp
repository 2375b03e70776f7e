/*
 * Keeps a cached copy of the two system grants and derives from it what the permission cards show.
 * While the step is on screen a timer polls the system through refresh(), which notifies listeners
 * only when a grant has changed. Requests go out through the ask methods, but a positive answer is
 * not stored there: the grant shows up at a later poll.
 */
#include "onboarding/SetupPermissionsModel.h"

#include "telemetry/PermissionTelemetry.h"

#include <QPointer>

namespace orvelle::onboarding {

// The callbacks hold a QPointer and not the reference, so calls made after the telemetry object is
// destroyed do nothing.
SetupPermissionsModel::Reporting SetupPermissionsModel::Reporting::of(telemetry::PermissionTelemetry& t) {
    QPointer<telemetry::PermissionTelemetry> p(&t);
    const auto ctx = PermissionContext::onboarding;
    return {
        [p, ctx](bool mic) { if (p) p->viewed(mic ? PermissionType::microphone : PermissionType::accessibility, ctx); },
        [p, ctx](bool mic, bool ax) { if (p) p->observe(mic, ax, ctx); },
        [p, ctx] { if (p) p->forgetObservation(ctx); },
        [p, ctx] { if (p) p->microphoneDenied(ctx); },
    };
}

SetupPermissionsModel::SetupPermissionsModel(SystemPermissions& system, Reporting reporting, Clock& clock,
                                                   QObject* parent)
    : QObject(parent), system_(system), reporting_(std::move(reporting)), clock_(clock) {}

SetupPermissionsModel::~SetupPermissionsModel() = default;

// A grant already given counts even while the microphone's is missing. Otherwise accessibility
// waits its turn, so the two cards never ask at once.
SetupPermissionsModel::Stage SetupPermissionsModel::accessibilityStage() const {
    if (accessibilityGranted_) return Stage::granted;
    return micGranted_ ? Stage::asking : Stage::waiting;
}

bool SetupPermissionsModel::microphoneSwitchedOff() const {
    const auto s = system_.microphoneStatus();
    return s == SystemPermissions::MicrophoneStatus::denied || s == SystemPermissions::MicrophoneStatus::restricted;
}

QString SetupPermissionsModel::microphoneDescription() const {
    return microphoneSwitchedOff()
               ? QStringLiteral("No microphone is on for Orvelle. Turn one on in your sound settings and this screen "
                                "catches up.")
               : QStringLiteral("Allows the app to transcribe your speech. Only active while dictation is in use.");
}

QString SetupPermissionsModel::microphoneButton() const {
    return microphoneSwitchedOff() ? QStringLiteral("Open Sound Settings") : QStringLiteral("Allow");
}

void SetupPermissionsModel::shown() {
    // Read at once, so the cards are right before the first tick 0.6 s later.
    refresh();
    ticks_ = clock_.every(refreshInterval, this, [this] { refresh(); });
}

void SetupPermissionsModel::hidden() {
    ticks_.cancel();
    if (reporting_.forgetObservation) reporting_.forgetObservation();
}

void SetupPermissionsModel::refresh() {
    const bool mic = system_.microphoneStatus() == SystemPermissions::MicrophoneStatus::authorised;
    const bool ax = system_.isAccessibilityTrusted();
    const bool differs = mic != micGranted_ || ax != accessibilityGranted_;
    // Both fields are stored before changed() goes out, because listeners read them back through
    // the getters.
    micGranted_ = mic;
    accessibilityGranted_ = ax;
    if (reporting_.observe) reporting_.observe(mic, ax);
    if (differs) emit changed();
}

void SetupPermissionsModel::askMicrophone() {
    if (reporting_.viewed) reporting_.viewed(true);
    if (microphoneSwitchedOff()) return system_.openMicrophoneSettings();
    QPointer<SetupPermissionsModel> self(this);
    // The answer may come after the model is gone, hence the guarded pointer.
    system_.requestMicrophoneAccess([self](bool granted) {
        if (self && !granted && self->reporting_.microphoneDenied) self->reporting_.microphoneDenied();
    });
}

void SetupPermissionsModel::askAccessibility() {
    if (reporting_.viewed) reporting_.viewed(false);
    system_.requestAccessibility();
}

}  // namespace orvelle::onboarding
