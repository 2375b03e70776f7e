/*
 * Answers the onboarding's permission questions on Linux by reading the audio inputs and the
 * accessibility bus on each call, with no result cached here.
 */
#include "onboarding/LinuxPermissions.h"

#include "speech/audio/AudioInputDevice.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace orvelle::onboarding {

LinuxPermissions::LinuxPermissions(const speech::InputDeviceReads* devices, platform::AccessibilityBus& accessibility,
                                   std::function<void()> requestShortcutWatch)
    : devices_(devices), accessibility_(accessibility), requestShortcutWatch_(std::move(requestShortcutWatch)) {}

// A null device reader gives restricted, while a reader that lists no inputs gives notDetermined,
// so the two cases stay distinct.
SystemPermissions::MicrophoneStatus LinuxPermissions::microphoneStatus() const {
    if (!devices_) return MicrophoneStatus::restricted;
    return devices_->listInputDevices().empty() ? MicrophoneStatus::notDetermined : MicrophoneStatus::authorised;
}

// The callback runs before this returns, so callers must not count on a later answer.
void LinuxPermissions::requestMicrophoneAccess(std::function<void(bool)> done) {
    // No per-application prompt: the answer is whether there is an input to capture from.
    if (done) done(microphoneStatus() == MicrophoneStatus::authorised);
}

bool LinuxPermissions::isAccessibilityTrusted() const { return accessibility_.isAccessibilityTrusted(); }

// The switch goes on first, so the retried watch starts after the request to enable it.
void LinuxPermissions::requestAccessibility() {
    accessibility_.setEnabled(true);
    if (requestShortcutWatch_) requestShortcutWatch_();
}

void LinuxPermissions::openMicrophoneSettings() {
    // The desktop's sound settings, where one exists; nothing happens otherwise.
    if (!QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}))
        QProcess::startDetached(QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")});
}

}  // namespace orvelle::onboarding
