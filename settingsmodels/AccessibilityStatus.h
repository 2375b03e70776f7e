#pragma once

namespace orvelle {

// Whether assistive technologies are on for this session: the AT-SPI bus's "IsEnabled" status
// (org.a11y.Status on org.a11y.Bus), the switch the keyboard and Accessibility integration depends on.
// False when the session bus or the AT-SPI bus cannot be asked.
bool accessibilityEnabled();

}  // namespace orvelle
