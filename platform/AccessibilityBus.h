#pragma once

#include "platform/AccessibilityTrust.h"

#include <QDBusConnection>

#include <optional>

namespace orvelle::platform {

// The desktop's accessibility switch: "IsEnabled" of org.a11y.Status on the org.a11y.Bus service, which
// the keyboard and field reading depend on. Trusted means switched on.
class AccessibilityBus final : public AccessibilityTrust {
public:
    explicit AccessibilityBus(QDBusConnection bus = QDBusConnection::sessionBus());

    // None when the session has no accessibility bus or does not answer.
    std::optional<bool> enabled() const;
    bool setEnabled(bool enabled);
    bool isAccessibilityTrusted() const override { return enabled().value_or(false); }

private:
    QDBusConnection bus_;
};

}  // namespace orvelle::platform
