#pragma once

#include "core/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>
#include <memory>

namespace orvelle::dictation {

// The cancellation token of one main-thread task. Cancelling sets the flag and wakes a sleep the task is
// waiting in, so the task sees the flag at its next check instead of when the sleep would have ended.
class TaskToken {
public:
    TaskToken() : state_(std::make_shared<State>()) {}
    bool cancelled() const { return state_->cancelled; }
    void cancel() const {
        if (state_->cancelled) return;
        state_->cancelled = true;
        if (auto wake = std::exchange(state_->wake, nullptr)) wake();
    }
    bool operator==(const TaskToken& other) const { return state_ == other.state_; }

    // Suspends for `delay` on `clock`; a cancel ends the wait early.
    auto sleep(Clock& clock, Duration delay) const {
        struct Awaiter {
            std::shared_ptr<State> state;
            Clock& clock;
            Duration delay;
            std::shared_ptr<TimerHandle> timer = std::make_shared<TimerHandle>();
            bool await_ready() const { return state->cancelled; }
            void await_suspend(std::coroutine_handle<> h) {
                auto resumed = std::make_shared<bool>(false);
                auto resume = [h, resumed] {
                    if (*resumed) return;
                    *resumed = true;
                    h.resume();
                };
                *timer = clock.after(delay, QCoreApplication::instance(), [st = state, resume] {
                    st->wake = nullptr;
                    resume();
                });
                state->wake = [t = timer, resume] {
                    t->cancel();
                    // Resumed from the event loop: the canceller is never re-entered by the task.
                    QMetaObject::invokeMethod(QCoreApplication::instance(), resume, Qt::QueuedConnection);
                };
            }
            void await_resume() const {}
        };
        return Awaiter{state_, clock, delay};
    }

private:
    struct State {
        bool cancelled = false;
        std::function<void()> wake;
    };
    std::shared_ptr<State> state_;
};

}  // namespace orvelle::dictation
