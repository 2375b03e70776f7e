#pragma once

#include "platform/SystemEvents.h"

#include <functional>
#include <memory>

namespace orvelle::app {

// Reduces the path reports to one Boolean, whether the network is usable (true until the path watch
// reports otherwise), logs each change and calls `onAvailable` each time the network becomes usable after
// having been unusable. Main thread.
class NetworkWatcher {
public:
    NetworkWatcher(std::unique_ptr<platform::NetworkPathWatch> watch, std::function<void()> onAvailable);
    ~NetworkWatcher();
    NetworkWatcher(const NetworkWatcher&) = delete;
    NetworkWatcher& operator=(const NetworkWatcher&) = delete;

    bool isAvailable() const { return available_; }
    // One path report (what the watch's signal delivers).
    void pathChanged(bool usable);

private:
    std::unique_ptr<platform::NetworkPathWatch> watch_;
    std::function<void()> onAvailable_;
    bool available_ = true;
};

}  // namespace orvelle::app
