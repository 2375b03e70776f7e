#pragma once

#include "platform/SystemEvents.h"

#include <functional>
#include <memory>

namespace orvelle {

// The process-wide opinion of whether the network is usable: true until the path watch reports otherwise.
// Read and written on the main thread only.
bool networkIsAvailable();

// Reduces the path reports to that one Boolean, logs each change and calls `onAvailable` each time the
// network becomes usable after having been unusable.
class NetworkWatcher {
public:
    NetworkWatcher(std::unique_ptr<platform::NetworkPathWatch> watch, std::function<void()> onAvailable);
    ~NetworkWatcher();
    NetworkWatcher(const NetworkWatcher&) = delete;
    NetworkWatcher& operator=(const NetworkWatcher&) = delete;

    // One path report (what the watch's signal delivers).
    void pathChanged(bool usable);

private:
    std::unique_ptr<platform::NetworkPathWatch> watch_;
    std::function<void()> onAvailable_;
};

// Starts the process's one watcher; only the first call does anything (its closure stays in force).
void startNetworkWatcher(std::function<std::unique_ptr<platform::NetworkPathWatch>()> makeWatch,
                         std::function<void()> onAvailable);

namespace detail {
void setNetworkIsAvailable(bool available);  // for tests: back to a known state
void resetNetworkWatcher();                  // for tests: forgets the process's watcher
}  // namespace detail

}  // namespace orvelle
