#pragma once

#include "onboarding/SystemPermissions.h"
#include "platform/AccessibilityBus.h"

#include <QDBusConnection>

#include <functional>

namespace orvelle {

class InputDeviceReads;

// The Linux answers: the microphone counts as granted when the sound server answers and offers an input;
// Accessibility is the desktop's accessibility bus ("IsEnabled" of org.a11y.Status), and asking turns it
// on there, then lets the push-to-talk watch retry its set-up.
class LinuxPermissions final : public SystemPermissions {
public:
    LinuxPermissions(const InputDeviceReads* devices, std::function<void()> requestShortcutWatch,
                     QDBusConnection bus = QDBusConnection::sessionBus());

    MicrophoneStatus microphoneStatus() const override;
    void requestMicrophoneAccess(std::function<void(bool)> done) override;
    bool isAccessibilityTrusted() const override;
    void requestAccessibility() override;
    void openMicrophoneSettings() override;

    // The accessibility bus switch; none when the desktop has no accessibility bus.
    std::optional<bool> accessibilityEnabled() const;
    bool setAccessibilityEnabled(bool enabled);

private:
    const InputDeviceReads* devices_;
    std::function<void()> requestShortcutWatch_;
    platform::AccessibilityBus accessibility_;
};

}  // namespace orvelle
