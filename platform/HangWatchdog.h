#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace orvelle::platform {

// Watches the thread it is created on (the main thread) from a thread of its own: every `interval` it
// posts a probe to the watched thread unless one is still waiting, and when a probe arrives `threshold`
// or more after it was posted, the watched thread was stalled that long and `onHang` is told, on the
// watched thread, once the stall is over.
class HangWatchdog final : public QObject {
    Q_OBJECT
public:
    HangWatchdog(Clock& clock, Duration threshold, Duration interval, std::function<void(Duration)> onHang,
                 QObject* parent = nullptr);
    ~HangWatchdog() override;

    void start();
    void stop();

private:
    void probe();

    Clock& clock_;
    Duration threshold_;
    Duration interval_;
    std::function<void(Duration)> onHang_;
    QThread thread_;
    QObject* worker_ = nullptr;  // lives on thread_
    TimerHandle ticks_;          // created, used and cancelled on thread_
    std::atomic<bool> probeWaiting_{false};
};

}  // namespace orvelle::platform
