#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace orvelle {

// The continuous clock: keeps counting while the machine sleeps (CLOCK_BOOTTIME).
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock, duration>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

using Instant = ContinuousClock::time_point;
using Duration = std::chrono::nanoseconds;

// A scheduled timer. Destroying the handle or calling cancel() stops it, from any thread; a handle is
// move-only, so the owner that keeps it in a member cancels the timer on teardown. A real timer is
// deleted on its context's thread, so its handle ends before that thread does.
class TimerHandle {
public:
    struct State {
        virtual ~State() = default;
        virtual void cancel() = 0;
        virtual bool active() const = 0;
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TimerHandle(TimerHandle&&) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { cancel(); }

    void cancel();
    // True while the timer can still fire (a one-shot that fired is no longer active).
    bool active() const { return state_ && state_->active(); }

private:
    std::shared_ptr<State> state_;
};

// Time for all logic a test must control: continuous "now", wall-clock "now" for dates, and timers.
// Callbacks run on the thread of `context` and never after `context` is destroyed. There is no
// process-wide clock: a class that times things takes its Clock& in its constructor, and only the
// composition root picks the real one, so several clocks can coexist (a test's manual clock beside
// another's).
class Clock {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual QDateTime wallNow() const = 0;  // UTC

    [[nodiscard]] virtual TimerHandle after(Duration delay, QObject* context, std::function<void()> fn) = 0;
    [[nodiscard]] virtual TimerHandle every(Duration interval, QObject* context, std::function<void()> fn) = 0;
};

// The real clock: QTimer-backed timers, CLOCK_BOOTTIME for now().
class SystemClock final : public Clock {
public:
    Instant now() const override;
    QDateTime wallNow() const override;
    TimerHandle after(Duration delay, QObject* context, std::function<void()> fn) override;
    TimerHandle every(Duration interval, QObject* context, std::function<void()> fn) override;
};

// Seconds as a floating-point count, for places that report durations to people or the wire.
inline double toSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace orvelle
