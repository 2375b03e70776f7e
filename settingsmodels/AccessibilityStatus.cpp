/*
 * Builds an AccessibilityBus for each query and keeps no answer between calls.
 */
#include "settingsmodels/AccessibilityStatus.h"

#include "platform/AccessibilityBus.h"

namespace orvelle {

bool accessibilityEnabled() { return platform::AccessibilityBus().isAccessibilityTrusted(); }

}  // namespace orvelle
