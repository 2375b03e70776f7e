#pragma once

// The pieces of Boost.Asio the gateway stream's tasks are written with: C++20 awaitables on one
// single-threaded executor (the session's own thread), cancellation slots and the "first of" operators.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>
#include <memory>

namespace orvelle::speech::gateway {

namespace asio = boost::asio;
using asio::awaitable;
using namespace asio::experimental::awaitable_operators;

// A running task that its owner can cancel. Cancelling a task makes its current wait end with
// operation_aborted; a cancelled task awaits nothing more.
using TaskSignal = std::shared_ptr<asio::cancellation_signal>;

// Starts `task` on `executor`; the returned signal cancels it. The signal lives as long as the task.
inline TaskSignal spawnTask(const asio::any_io_executor& executor, awaitable<void> task) {
    auto signal = std::make_shared<asio::cancellation_signal>();
    // Once the task is over its slot is cleared, so a late cancel reaches nothing.
    asio::co_spawn(executor, std::move(task),
                   asio::bind_cancellation_slot(signal->slot(), [signal](std::exception_ptr) { signal->slot().clear(); }));
    return signal;
}

// Qt's "emit" keyword is a macro; the signal's member of that name is meant here.
#pragma push_macro("emit")
#undef emit
inline void cancelTask(TaskSignal& task) {
    if (!task) return;
    auto signal = std::move(task);
    task.reset();
    signal->emit(asio::cancellation_type::terminal);
}
#pragma pop_macro("emit")

}  // namespace orvelle::speech::gateway
