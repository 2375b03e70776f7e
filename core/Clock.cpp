#include "core/Clock.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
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

class QtTimerState final : public TimerHandle::State {
public:
    QtTimerState(Duration delay, bool repeating, QObject* context, std::function<void()> fn)
        : repeating_(repeating) {
        timer_ = new QTimer();
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeating);
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
        timer_->setInterval(std::max<std::chrono::milliseconds>(ms, std::chrono::milliseconds(0)));
        if (context) timer_->moveToThread(context->thread());
        QObject* receiver = context ? context : timer_.data();
        QObject::connect(timer_, &QTimer::timeout, receiver, [this, fn = std::move(fn)] {
            if (!repeating_) fired_ = true;
            fn();
        });
        if (context) {
            // A timer whose owner is gone is of no use: let it go with the context.
            QObject::connect(context, &QObject::destroyed, timer_.data(), &QObject::deleteLater);
        }
        QMetaObject::invokeMethod(timer_, qOverload<>(&QTimer::start), Qt::AutoConnection);
    }
    ~QtTimerState() override { cancel(); }

    void cancel() override {
        cancelled_ = true;
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_.clear();
        }
    }
    bool active() const override { return !cancelled_ && !fired_ && timer_; }

private:
    QPointer<QTimer> timer_;
    bool repeating_;
    std::atomic<bool> fired_{false};
    std::atomic<bool> cancelled_{false};
};

SystemClock& realClock() {
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*> sharedClock{nullptr};

}  // namespace

Clock& Clock::shared() {
    Clock* c = sharedClock.load();
    return c ? *c : realClock();
}

void Clock::setShared(Clock* clock) { sharedClock.store(clock); }

Instant SystemClock::now() const { return ContinuousClock::now(); }

QDateTime SystemClock::wallNow() const { return QDateTime::currentDateTimeUtc(); }

TimerHandle SystemClock::after(Duration delay, QObject* context, std::function<void()> fn) {
    return TimerHandle(std::make_shared<QtTimerState>(delay, false, context, std::move(fn)));
}

TimerHandle SystemClock::every(Duration interval, QObject* context, std::function<void()> fn) {
    return TimerHandle(std::make_shared<QtTimerState>(interval, true, context, std::move(fn)));
}

}  // namespace orvelle
