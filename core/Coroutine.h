#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Small coroutine tools for logic that awaits callback-style operations one after another on one thread.
//
// GCC 12 destroys non-trivial temporaries that are arguments of a call inside a co_await expression twice:
// pass lvalues (named locals, members) or trivially destructible values to functions called there.
namespace orvelle::co {

// A lazily started coroutine giving a T; awaiting it runs it and resumes the awaiter when it returns.
template <typename T>
class Task {
public:
    struct promise_type {
        std::optional<T> value;
        std::coroutine_handle<> continuation;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto c = h.promise().continuation;
                return c ? c : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_value(T v) { value = std::move(v); }
        void unhandled_exception() { std::terminate(); }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiter) noexcept {
        handle_.promise().continuation = awaiter;
        return handle_;
    }
    T await_resume() { return std::move(*handle_.promise().value); }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
    std::coroutine_handle<promise_type> handle_;
};

// Awaits an operation that reports its result through a callback, called once on this thread, either
// before the operation returns or later.
template <typename T>
class Callback {
public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit Callback(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h) {
        state_ = std::make_shared<State>();
        state_->handle = h;
        Start start = std::move(start_);
        start([s = state_](T v) {
            if (s->result) return;  // a second call is ignored
            s->result = std::move(v);
            if (!s->inside) s->handle.resume();
        });
        state_->inside = false;
        return !state_->result;  // completed inline: carry on without suspending
    }
    T await_resume() { return std::move(*state_->result); }

private:
    struct State {
        std::optional<T> result;
        std::coroutine_handle<> handle;
        bool inside = true;
    };
    Start start_;
    std::shared_ptr<State> state_;
};

// Runs a task to its end and hands the result to `done`; the frame frees itself.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

template <typename T>
Detached drive(Task<T> task, std::function<void(T)> done) {
    T result = co_await task;
    if (done) done(std::move(result));
}

}  // namespace orvelle::co
