/*
 * Measures how long a queued call waits for the watched thread: a timer on the worker thread runs
 * probe, which posts the call along with its posting time. A stopped watchdog does not start
 * again, as worker_ is then null.
 */
#include "platform/HangWatchdog.h"

#include "platform/CrashReporter.h"
namespace orvelle::platform {

HangWatchdog::HangWatchdog(Clock& clock, Duration threshold, Duration interval, std::function<void(Duration)> onHang,
                           QObject* parent)
    : QObject(parent), clock_(clock), threshold_(threshold), interval_(interval), onHang_(std::move(onHang)) {
    thread_.setObjectName(QStringLiteral("hang watchdog"));
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Emitted on the new thread itself, before its event loop runs.
    connect(&thread_, &QThread::started, worker_, &CrashReporter::protectThisThread, Qt::DirectConnection);
}

HangWatchdog::~HangWatchdog() {
    stop();
    if (!thread_.isRunning()) delete worker_;
}

void HangWatchdog::start() {
    if (thread_.isRunning() || !worker_) return;
    thread_.start();
    QMetaObject::invokeMethod(worker_, [this] { ticks_ = clock_.every(interval_, worker_, [this] { probe(); }); });
}

void HangWatchdog::stop() {
    if (!thread_.isRunning()) return;
    // Blocks until the timer is cancelled on the thread that made it; called from that thread, it
    // would deadlock.
    QMetaObject::invokeMethod(worker_, [this] { ticks_.cancel(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    worker_ = nullptr;  // deleted with the thread's end
}

void HangWatchdog::probe() {
    // With a 1 s interval, a 5 s stall leaves one waiting probe, not five.
    if (probeWaiting_.exchange(true)) return;
    const Instant postedAt = clock_.now();
    QMetaObject::invokeMethod(this, [this, postedAt] {
        const Duration waited = clock_.now() - postedAt;
        probeWaiting_ = false;
        if (waited >= threshold_ && onHang_) onHang_(waited);
    });
}

}  // namespace orvelle::platform
