#pragma once

#include <chrono>
#include <functional>

namespace orvelle::testing {

// Runs the Qt event loop until `condition` holds or `timeout` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until `condition` holds or `timeout` passes, without running an event loop: for a thread that has
// none (a peer's, answering a request); returns whether it held.
bool waitOffTheLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Runs the Qt event loop until `condition` holds or `timeout` passes, and gives the longest time the loop
// went without serving a timer due every 5 ms: how long a window would have stood still meanwhile. Time
// the thread only waited for a processor other programs held is not counted: the stall is its own work
// and its own waits.
std::chrono::milliseconds longestStallUntil(const std::function<bool()>& condition,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the Qt event loop for a while (for checks that something does NOT happen).
void spinFor(std::chrono::milliseconds duration);

}  // namespace orvelle::testing
