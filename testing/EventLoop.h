#pragma once

#include <chrono>
#include <functional>

namespace orvelle::testing {

// Runs the Qt event loop until `condition` holds or `timeout` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the Qt event loop for a while (for checks that something does NOT happen).
void spinFor(std::chrono::milliseconds duration);

}  // namespace orvelle::testing
