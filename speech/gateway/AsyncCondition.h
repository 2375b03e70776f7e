#pragma once

#include "speech/gateway/AsioAwait.h"

#include <boost/asio/async_result.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <cstdint>
#include <deque>
#include <list>
#include <optional>

namespace orvelle::speech::gateway {

// Tasks on one executor park here until notified. A cancelled waiter resumes with operation_aborted
// (thrown by the await). Use from the executor's thread only.
class AsyncCondition {
public:
    explicit AsyncCondition(asio::any_io_executor executor) : executor_(std::move(executor)) {}
    AsyncCondition(const AsyncCondition&) = delete;
    AsyncCondition& operator=(const AsyncCondition&) = delete;
    ~AsyncCondition() { notify(boost::asio::error::operation_aborted); }

private:
    using Handler = asio::any_completion_handler<void(boost::system::error_code)>;
    struct Waiter {
        std::uint64_t id;
        Handler handler;
        asio::cancellation_slot slot;
    };

    template <typename Token>
    auto asyncWait(Token&& token) {
        return asio::async_initiate<Token, void(boost::system::error_code)>(
            [this](auto handler) {
                const std::uint64_t id = nextId_++;
                auto slot = asio::get_associated_cancellation_slot(handler);
                // The type-erased handler takes the slot for itself when made; ours goes in after it.
                waiters_.push_back(Waiter{id, Handler(std::move(handler)), slot});
                if (slot.is_connected())
                    slot.assign([this, id](asio::cancellation_type) { cancelWaiter(id); });
            },
            token);
    }

public:
    awaitable<void> wait() { co_await asyncWait(asio::use_awaitable); }

    void notifyAll() { notify({}); }

private:
    void cancelWaiter(std::uint64_t id) {
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            if (it->id != id) continue;
            Handler h = std::move(it->handler);
            waiters_.erase(it);
            asio::post(executor_, [h = std::move(h)]() mutable { std::move(h)(boost::asio::error::operation_aborted); });
            return;
        }
    }

    void notify(boost::system::error_code ec) {
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto& w : waiters) {
            if (w.slot.is_connected()) w.slot.clear();
            asio::post(executor_, [h = std::move(w.handler), ec]() mutable { std::move(h)(ec); });
        }
    }

    asio::any_io_executor executor_;
    std::list<Waiter> waiters_;
    std::uint64_t nextId_ = 0;
};

// Values handed from one task to another, in order, without bound. Use from the executor's thread only.
template <typename T>
class AsyncQueue {
public:
    explicit AsyncQueue(asio::any_io_executor executor) : changed_(std::move(executor)) {}

    void push(T value) {
        if (closed_) return;
        items_.push_back(std::move(value));
        changed_.notifyAll();
    }
    // Nothing more will come; waiting readers get the rest, then none.
    void close() {
        closed_ = true;
        changed_.notifyAll();
    }
    bool isClosed() const { return closed_; }

    // The next value; none once the queue is closed and empty.
    awaitable<std::optional<T>> pop() {
        while (items_.empty() && !closed_) co_await changed_.wait();
        if (items_.empty()) co_return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        co_return value;
    }

private:
    std::deque<T> items_;
    bool closed_ = false;
    AsyncCondition changed_;
};

// A one-time event some tasks wait for.
class AsyncLatch {
public:
    explicit AsyncLatch(asio::any_io_executor executor) : changed_(std::move(executor)) {}
    void set() {
        done_ = true;
        changed_.notifyAll();
    }
    bool isSet() const { return done_; }
    awaitable<void> wait() {
        while (!done_) co_await changed_.wait();
    }

private:
    bool done_ = false;
    AsyncCondition changed_;
};

// Runs `operation` to its end even when the awaiting task is cancelled: the task stops waiting, the
// operation goes on by itself.
template <typename T>
awaitable<T> shielded(asio::any_io_executor executor, awaitable<T> operation) {
    struct Outcome {
        explicit Outcome(asio::any_io_executor ex) : done(std::move(ex)) {}
        std::optional<T> value;
        AsyncLatch done;
    };
    auto outcome = std::make_shared<Outcome>(executor);
    asio::co_spawn(executor, std::move(operation), [outcome](std::exception_ptr failed, T value) {
        if (!failed) outcome->value = std::move(value);
        outcome->done.set();
    });
    co_await outcome->done.wait();
    if (!outcome->value) throw boost::system::system_error(asio::error::operation_aborted);
    co_return std::move(*outcome->value);
}

}  // namespace orvelle::speech::gateway
