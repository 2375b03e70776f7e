#pragma once

namespace orvelle::speech {

// Reconnect delays: base seconds before the first attempt, growing by `factor`, never above `cap`.
struct StreamBackoff {
    double base = 0.5;
    double cap = 30;
    double factor = 2;

    // The longest wait before attempt n (1 is the first reconnect); 0 for n <= 0.
    double delay(long attempt) const;

    friend bool operator==(const StreamBackoff&, const StreamBackoff&) = default;
};

}  // namespace orvelle::speech
