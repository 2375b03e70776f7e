#include "app/NetworkWatcher.h"

#include "app/AppLog.h"

namespace orvelle::app {

NetworkWatcher::NetworkWatcher(std::unique_ptr<platform::NetworkPathWatch> watch, std::function<void()> onAvailable)
    : watch_(std::move(watch)), onAvailable_(std::move(onAvailable)) {
    // The watch reports on the main thread already (Qt's network information lives there).
    if (watch_) {
        QObject::connect(watch_.get(), &platform::NetworkPathWatch::pathChanged, watch_.get(),
                         [this](bool usable) { pathChanged(usable); });
        // A program started without a network knows it at once, not at the next change.
        if (const auto now = watch_->isUsable()) pathChanged(*now);
    }
}

NetworkWatcher::~NetworkWatcher() = default;

void NetworkWatcher::pathChanged(bool usable) {
    const bool old = available_;
    available_ = usable;
    if (old == usable) return;
    ORV_LOG(appNetwork) << "network " << (usable ? "available" : "unavailable");
    if (usable && onAvailable_) onAvailable_();
}

}  // namespace orvelle::app
