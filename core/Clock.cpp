#include "core/Clock.h"

#include <QTimer>

#include <atomic>
#include <utility>
#include <time.h>

namespace orvelle {

ContinuousClock::time_point ContinuousClock::now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TimerHandle::cancel() {
    if (state_) {
        state_->cancel();
        state_.reset();
    }
}

namespace {

// A QTimer lives on its context's thread and is only ever started, stopped and deleted there. The handle
// may be cancelled from any thread: it raises a flag the timeout checks, and hands the timer to its own
// thread for deletion (deleteLater is the one QObject call that is safe from another thread; deleting a
// timer stops it). Nothing else deletes the timer, so the pointer stays valid until cancel().
class QtTimerState final : public TimerHandle::State {
public:
    QtTimerState(Duration delay, bool repeating, QObject* context, std::function<void()> fn)
        : flags_(std::make_shared<Flags>()) {
        timer_ = new QTimer();
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeating);
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
        timer_->setInterval(std::max<std::chrono::milliseconds>(ms, std::chrono::milliseconds(0)));
        if (context) timer_->moveToThread(context->thread());
        QObject* receiver = context ? context : timer_;
        QObject::connect(timer_, &QTimer::timeout, receiver, [flags = flags_, repeating, fn = std::move(fn)] {
            if (flags->cancelled.load()) return;
            if (!repeating) flags->fired.store(true);
            fn();
        });
        // A timer whose owner is gone is of no use; both live on one thread, so this runs there.
        if (context) {
            QObject::connect(context, &QObject::destroyed, timer_, [timer = timer_, flags = flags_] {
                flags->cancelled.store(true);
                timer->stop();
            });
        }
        QMetaObject::invokeMethod(timer_, qOverload<>(&QTimer::start), Qt::AutoConnection);
    }
    ~QtTimerState() override { cancel(); }

    void cancel() override {
        flags_->cancelled.store(true);
        if (QTimer* timer = std::exchange(timer_, nullptr)) timer->deleteLater();
    }
    bool active() const override { return !flags_->cancelled.load() && !flags_->fired.load(); }

private:
    struct Flags {
        std::atomic<bool> fired{false};
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<Flags> flags_;
    QTimer* timer_ = nullptr;
};

}  // namespace

Instant SystemClock::now() const { return ContinuousClock::now(); }

QDateTime SystemClock::wallNow() const { return QDateTime::currentDateTimeUtc(); }

TimerHandle SystemClock::after(Duration delay, QObject* context, std::function<void()> fn) {
    return TimerHandle(std::make_shared<QtTimerState>(delay, false, context, std::move(fn)));
}

TimerHandle SystemClock::every(Duration interval, QObject* context, std::function<void()> fn) {
    return TimerHandle(std::make_shared<QtTimerState>(interval, true, context, std::move(fn)));
}

}  // namespace orvelle
