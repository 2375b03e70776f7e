#pragma once

#include <functional>

namespace orvelle::onboarding {

// The two grants the application needs, as the desktop answers them.
class SystemPermissions {
public:
    enum class MicrophoneStatus { notDetermined, restricted, denied, authorised };

    virtual ~SystemPermissions() = default;
    virtual MicrophoneStatus microphoneStatus() const = 0;
    // Asks for the microphone; answers whether it is granted.
    virtual void requestMicrophoneAccess(std::function<void(bool)> done) = 0;
    virtual bool isAccessibilityTrusted() const = 0;
    virtual void requestAccessibility() = 0;
    // Opens the desktop's settings where the microphone is switched on.
    virtual void openMicrophoneSettings() = 0;
};

}  // namespace orvelle::onboarding
