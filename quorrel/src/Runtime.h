#pragma once

#include "quorrel/ApiError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The library's asynchronous runtime: each operation runs as straight-line code on a library thread and
// waits for the network, timers and host callbacks through Pending results. Failures travel inside the
// library as exceptions and become a QUORError at the completion.
namespace quorrel::detail {

using ApiErrorPtr = std::shared_ptr<QUORApiError>;

struct Cancelled {
    std::string message = "Operation cancelled";
};
// An error object the host delivered (or threw); passed on unchanged.
struct HostFailure {
    std::exception_ptr error;
};
struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void throwApi(std::string code, std::string message, std::int32_t status);

// Runs the operations of one client (or of a transport built by the host) on a small pool of library
// threads, started as needed up to a bound and kept until shutdown; operations beyond it wait their turn in
// order. Also owns the one condition every wait uses, so that shutdown can wake them all.
class Runtime {
public:
    static constexpr std::size_t kMaxThreads = 4;
    // Waits out a retry pause; the default waits on the runtime's condition, so shutdown ends it.
    using Delay = std::function<void(std::chrono::milliseconds)>;

    explicit Runtime(std::size_t maxThreads = kMaxThreads, Delay delay = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Queues `task` for a library thread. When the runtime shuts down before the task started, `cancel` runs
    // instead (on a library thread). Throws when the task cannot be queued (after shutdown, or when no thread
    // can be started); it then never runs.
    void spawn(std::function<void()> task, std::function<void()> cancel);
    // Cancels every wait, cancels the queued tasks and joins the threads (a thread that shuts its own runtime
    // down is detached).
    void shutdown();
    // Read with `mutex` held.
    bool cancelledLocked() const { return cancelled_; }
    // Waits `ms` unless cancelled first (then throws Cancelled).
    void sleepFor(std::chrono::milliseconds ms);
    std::size_t threadCount() const;

    std::mutex mutex;
    std::condition_variable cv;

private:
    struct Pool;
    static void work(const std::shared_ptr<Pool>& pool);

    std::shared_ptr<Pool> pool_;
    Delay delay_;
    bool cancelled_ = false;
};

// A result that some other thread provides, once. Later deliveries are ignored.
template <class T>
class Pending {
public:
    explicit Pending(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

    void resolve(T value) {
        if (claimed_.exchange(true)) return;
        std::vector<std::function<void()>> then;
        {
            std::lock_guard lock(runtime_->mutex);
            value_.emplace(std::move(value));
            done_ = true;
            then.swap(then_);
        }
        runtime_->cv.notify_all();
        for (auto& fn : then) fn();
    }
    void reject(std::exception_ptr error) {
        if (claimed_.exchange(true)) return;
        std::vector<std::function<void()>> then;
        {
            std::lock_guard lock(runtime_->mutex);
            error_ = std::move(error);
            done_ = true;
            then.swap(then_);
        }
        runtime_->cv.notify_all();
        for (auto& fn : then) fn();
    }
    // Runs `fn` once the result is there: on the delivering thread, or at once when it already is. `wait`
    // then returns without waiting.
    void whenDone(std::function<void()> fn) {
        {
            std::lock_guard lock(runtime_->mutex);
            if (!done_) {
                then_.push_back(std::move(fn));
                return;
            }
        }
        fn();
    }
    // Waits for the result; throws Cancelled when the runtime shuts down first.
    T wait() {
        std::unique_lock lock(runtime_->mutex);
        runtime_->cv.wait(lock, [&] { return done_ || runtime_->cancelledLocked(); });
        if (!done_) throw Cancelled{};
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }

private:
    std::shared_ptr<Runtime> runtime_;
    std::atomic<bool> claimed_{false};
    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
    std::vector<std::function<void()>> then_;
};

// Calls a host function that completes through a QUORHostCompletion and waits for it. An exception thrown
// by the host, or an error it completes with, becomes a HostFailure.
template <class T, class Call>
T awaitHost(const std::shared_ptr<Runtime>& runtime, Call&& call) {
    auto pending = std::make_shared<Pending<T>>(runtime);
    try {
        call([pending](QUORHostResult<T> result) {
            if (result) pending->resolve(std::move(*result));
            else pending->reject(std::make_exception_ptr(HostFailure{result.error()}));
        });
    } catch (...) {
        pending->reject(std::make_exception_ptr(HostFailure{std::current_exception()}));
    }
    return pending->wait();
}

struct Unit {};

template <class Call>
void awaitHostVoid(const std::shared_ptr<Runtime>& runtime, Call&& call) {
    auto pending = std::make_shared<Pending<Unit>>(runtime);
    try {
        call([pending](QUORHostResult<void> result) {
            if (result) pending->resolve(Unit{});
            else pending->reject(std::make_exception_ptr(HostFailure{result.error()}));
        });
    } catch (...) {
        pending->reject(std::make_exception_ptr(HostFailure{std::current_exception()}));
    }
    pending->wait();
}

// The failure as the host sees it.
QUORError toError(std::exception_ptr error);

template <class T, class Body>
QUORResult<T> capture(Body&& body) {
    try {
        if constexpr (std::is_void_v<T>) {
            body();
            return {};
        } else {
            return body();
        }
    } catch (...) {
        return std::unexpected(toError(std::current_exception()));
    }
}

template <class T>
void deliver(const QUORCompletion<T>& completion, QUORResult<T> result) {
    if (!completion) return;
    try {
        completion(std::move(result));
    } catch (...) {
        // A completion that throws has nowhere to report to; the library's thread must survive it.
    }
}

// Delivers a refusal found before anything had to wait: on the caller's thread, before the call returns.
template <class T>
void refuseNow(const QUORCompletion<T>& completion, std::exception_ptr error) {
    deliver<T>(completion, std::unexpected(toError(std::move(error))));
}

// Runs `body` on a library thread and delivers its outcome to `completion` exactly once (a cancellation when
// the runtime shuts down before it started). When it cannot be queued, the failure is delivered at once
// instead of escaping to the host.
template <class T, class Body>
void launch(const std::shared_ptr<Runtime>& runtime, QUORCompletion<T> completion, Body body) {
    auto shared = std::make_shared<QUORCompletion<T>>(std::move(completion));
    try {
        runtime->spawn([shared, body = std::move(body)]() mutable { deliver<T>(*shared, capture<T>(body)); },
                       [shared] { refuseNow<T>(*shared, std::make_exception_ptr(Cancelled{})); });
    } catch (...) {
        refuseNow<T>(*shared, std::current_exception());
    }
}

}  // namespace quorrel::detail
