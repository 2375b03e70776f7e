#pragma once

namespace orvelle::platform {

// Whether this process may read and drive the fields of other applications, as the desktop answers it.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isAccessibilityTrusted() const = 0;
};

// A trust the test sets.
class InMemoryAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isAccessibilityTrusted() const override { return trusted; }
    bool trusted = false;
};

}  // namespace orvelle::platform
