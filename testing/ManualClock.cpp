/*
 * Runs timers against a time that moves only inside advance(). Both kinds of timer are filed by
 * schedule() in a map ordered by due time and sequence number; advance() takes entries from the
 * front, moves the clock to each due time and runs the callback. An entry's queued flag and clock
 * pointer tell its handle whether it can still fire.
 */
#include "testing/ManualClock.h"

namespace orvelle::testing {

struct ManualClock::Entry : TimerHandle::State {
    ManualClock* clock = nullptr;
    std::pair<Instant, std::uint64_t> key;
    Duration interval{0};  // zero for one-shots
    QPointer<QObject> context;
    // Tells a timer made without a context from one whose context has died, since the QPointer is
    // null in both cases.
    bool hasContext = false;
    std::function<void()> fn;
    bool queued = false;

    // Erases by the current key, which advance() renews for each repeat. A second call does
    // nothing.
    void cancel() override {
        if (queued && clock) {
            clock->queue_.erase(key);
            queued = false;
        }
        clock = nullptr;
    }
    bool active() const override { return queued; }
};

ManualClock::ManualClock() : now_(std::chrono::hours(1)), wall_(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)) {}

// Handles may outlive the clock; with clock null, their cancel() no longer touches the queue.
ManualClock::~ManualClock() {
    for (auto& [key, entry] : queue_) {
        entry->queued = false;
        entry->clock = nullptr;
    }
}

TimerHandle ManualClock::schedule(Duration delay, Duration interval, QObject* context, std::function<void()> fn) {
    auto e = std::make_shared<Entry>();
    e->clock = this;
    e->interval = interval;
    e->context = context;
    e->hasContext = context != nullptr;
    e->fn = std::move(fn);
    // A negative delay counts as zero, so the timer is due at the current time.
    e->key = {now_ + std::max(delay, Duration(0)), nextSeq_++};
    e->queued = true;
    queue_.emplace(e->key, e);
    return TimerHandle(e);
}

TimerHandle ManualClock::after(Duration delay, QObject* context, std::function<void()> fn) {
    return schedule(delay, Duration(0), context, std::move(fn));
}

TimerHandle ManualClock::every(Duration interval, QObject* context, std::function<void()> fn) {
    // A zero interval would fire forever within one advance.
    return schedule(interval, std::max(interval, Duration(1)), context, std::move(fn));
}

void ManualClock::advance(Duration d) {
    const Instant target = now_ + std::max(d, Duration(0));
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        std::shared_ptr<Entry> e = queue_.begin()->second;
        queue_.erase(queue_.begin());
        e->queued = false;
        moveTo(e->key.first);
        if (e->hasContext && !e->context) continue;  // owner gone
        // Requeued before the callback runs, so that cancel() from inside it finds the entry. The
        // next due time counts from the one just reached: a 2 s timer fires at 2 s and 4 s within
        // a 5 s advance.
        if (e->interval > Duration(0) && e->clock) {
            e->key = {now_ + e->interval, nextSeq_++};
            e->queued = true;
            queue_.emplace(e->key, e);
        }
        auto fn = e->fn;  // the callback may cancel its own handle
        fn();
    }
    moveTo(target);
}

void ManualClock::moveTo(Instant t) {
    // Time never runs backwards, even if a callback has called advance() itself and already moved
    // past t.
    if (t <= now_) return;
    wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(t - now_).count());
    now_ = t;
}

std::size_t ManualClock::pendingCount() const { return queue_.size(); }

std::optional<Instant> ManualClock::nextDue() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
}

}  // namespace orvelle::testing
