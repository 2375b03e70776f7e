#pragma once

#include "core/Clock.h"

#include <optional>

namespace orvelle::speech {

// Tells when sound that had been heard has stopped for longer than `grace`.
class DeadAir {
public:
    bool check(Instant now, double level);

    std::optional<Instant> heardAnythingAt;
    std::optional<Instant> silentSince;
    double grace = 4.0;  // seconds
};

}  // namespace orvelle::speech
