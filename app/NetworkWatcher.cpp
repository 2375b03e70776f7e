#include "app/NetworkWatcher.h"

#include "app/AppLog.h"

namespace orvelle {

namespace {
bool available = true;
std::unique_ptr<NetworkWatcher>& processWatcher() {
    static std::unique_ptr<NetworkWatcher> watcher;
    return watcher;
}
}  // namespace

bool networkIsAvailable() { return available; }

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
    const bool old = available;
    available = usable;
    if (old == usable) return;
    ORV_LOG(appNetwork) << "network " << (usable ? "available" : "unavailable");
    if (usable && onAvailable_) onAvailable_();
}

void startNetworkWatcher(std::function<std::unique_ptr<platform::NetworkPathWatch>()> makeWatch,
                         std::function<void()> onAvailable) {
    auto& watcher = processWatcher();
    if (watcher) return;
    watcher = std::make_unique<NetworkWatcher>(makeWatch ? makeWatch() : nullptr, std::move(onAvailable));
}

namespace detail {
void setNetworkIsAvailable(bool value) { available = value; }
void resetNetworkWatcher() { processWatcher().reset(); }
}  // namespace detail

}  // namespace orvelle
