/*
 * Suspends a coroutine until a timer on the injected clock fires, using ContextCall to turn the
 * clock's callback into something awaitable.
 */
#include "speech/gateway/StreamTimers.h"

#include "speech/gateway/ContextCall.h"

#include <cmath>

namespace orvelle::speech::gateway {

awaitable<void> StreamTimers::sleep(Duration delay) const {
    // Capturing the clock's address instead of this keeps the starter independent of the
    // StreamTimers object.
    Clock* clock = &clock_;
    ContextCall<bool>::Start start = [clock, delay](ContextCall<bool>::Done done) {
        // A std::function must be copyable, so the handle is shared, and each copy of the
        // canceller reaches the same timer.
        auto timer = std::make_shared<TimerHandle>(clock->after(delay, nullptr, [done] { done(true); }));
        return std::function<void()>([timer] { timer->cancel(); });
    };
    co_await ContextCall<bool>::run(context_, std::move(start));
}

awaitable<void> StreamTimers::sleep(double seconds) const {
    // NaN, infinite and negative values all mean no delay: -1 becomes 0.
    const double s = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    co_await sleep(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)));
}

}  // namespace orvelle::speech::gateway
