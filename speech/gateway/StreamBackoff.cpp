/*
 * Computes a capped exponential wait: with the defaults, attempt 3 gives 0.5 * 2^2 = 2 seconds.
 */
#include "speech/gateway/StreamBackoff.h"

#include <algorithm>
#include <cmath>

namespace orvelle::speech {

double StreamBackoff::delay(long attempt) const {
    if (attempt <= 0) return 0;
    // For a huge attempt pow overflows to infinity, and min still returns cap.
    return std::min(cap, base * std::pow(factor, double(attempt - 1)));
}

}  // namespace orvelle::speech
