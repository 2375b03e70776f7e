#pragma once

#include "core/Clock.h"

#include <optional>

namespace orvelle::speech {

// A level counts as sound above a 16-bit magnitude of 32 (levels are magnitudes over 32767).
inline constexpr double cueSoundThreshold = 32.0 / 32767.0;
inline bool isSound(double level) { return level > cueSoundThreshold; }

// Tells when a microphone has delivered no sound at all for `grace` after it was opened. The controller arms
// it by setting the fields.
class SilenceWatch {
public:
    bool check(Instant now, double level);

    double grace = 2.0;  // seconds
    std::optional<Instant> openedAt;
    bool heardAnything = false;
};

}  // namespace orvelle::speech
