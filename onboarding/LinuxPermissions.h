#pragma once

#include "onboarding/SystemPermissions.h"
#include "platform/AccessibilityBus.h"

#include <functional>

namespace orvelle::speech { class InputDeviceReads; }
namespace orvelle::onboarding {


// The Linux answers: the microphone counts as granted when the sound server answers and offers an input;
// Accessibility is the desktop's accessibility switch (`accessibility`, which outlives this), and asking
// turns it on there, then lets the push-to-talk watch retry its set-up.
class LinuxPermissions final : public SystemPermissions {
public:
    LinuxPermissions(const speech::InputDeviceReads* devices, platform::AccessibilityBus& accessibility,
                     std::function<void()> requestShortcutWatch);

    MicrophoneStatus microphoneStatus() const override;
    void requestMicrophoneAccess(std::function<void(bool)> done) override;
    bool isAccessibilityTrusted() const override;
    void requestAccessibility() override;
    void openMicrophoneSettings() override;

private:
    const speech::InputDeviceReads* devices_;
    platform::AccessibilityBus& accessibility_;
    std::function<void()> requestShortcutWatch_;
};

}  // namespace orvelle::onboarding
