#pragma once

#include "core/Clock.h"

#include <optional>

namespace orvelle::speech {

// Tells once when a microphone has not delivered its first sound by a deadline, and how long that took.
class WakeCheck {
public:
    void start(Instant now, double deadlineSeconds);
    bool check(Instant now, double level);

    double deadline = 0.4;  // seconds
    std::optional<double> timeToFirstSound;
    std::optional<Instant> openedAt;
    bool heardAnything = false;
    bool reported = false;
};

}  // namespace orvelle::speech
