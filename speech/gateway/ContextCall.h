#pragma once

#include "speech/gateway/AsioAwait.h"
#include "speech/gateway/PendingContextCalls.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <boost/asio/async_result.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvelle::speech::gateway {

// Awaits, from a task on the session's thread, work that lives on the thread of a Qt context object
// (the clock's timers, the token provider). `start` runs on the context's thread, is handed `done` and
// returns a canceller. `done` must be called on the context's thread, at most once counts. Cancelling the
// awaiting task runs the canceller on the context's thread and ends the wait with operation_aborted; so
// does the shutdown of the task's loop, which drops the task.
template <typename T>
class ContextCall {
public:
    using Done = std::function<void(T)>;
    using Start = std::function<std::function<void()>(Done)>;

    static awaitable<T> run(QObject* context, Start start) {
        auto executor = co_await asio::this_coro::executor;
        auto shared = std::make_shared<Shared>();
        shared->executor = executor;
        shared->context = context;
        asio::use_service<PendingContextCalls>(asio::query(executor, asio::execution::context)).add(shared);
        std::optional<T> result = co_await initiate(shared, std::move(start), asio::use_awaitable);
        co_return std::move(*result);
    }

private:
    using Handler = asio::any_completion_handler<void(boost::system::error_code, std::optional<T>)>;

    // The canceller of work in progress, owned by the context: the work holds `done`, which holds the
    // call, so the call refers to it only weakly. When the context goes first, the work goes with it.
    struct Work final : QObject {
        Work(QObject* context, std::function<void()> cancel) : QObject(context), cancel(std::move(cancel)) {}
        std::function<void()> cancel;
    };
    struct Shared final : PendingContextCalls::Call, std::enable_shared_from_this<Shared> {
        std::mutex mutex;
        bool completed = false;
        std::optional<Handler> handler;  // (this asio version's move assignment of handlers recurses)
        asio::cancellation_slot slot;
        asio::any_io_executor executor;
        QPointer<QObject> context;
        QPointer<Work> work;  // touched on the context's thread only

        void abandon() override {
            std::optional<Handler> dropped;
            {
                std::lock_guard lock(mutex);
                if (completed || !handler) return;
                completed = true;
                dropped.emplace(std::move(*handler));
                handler.reset();
            }
            cancelWork(this->shared_from_this());
            // Hands the task's unwinding to the loop, whose shutdown drops it with the rest of its work.
            dropped.reset();
        }
    };

    // Stops the outside work of a call that ended early.
    static void cancelWork(const std::shared_ptr<Shared>& shared) {
        QMetaObject::invokeMethod(shared->context.data(), [shared] {
            if (auto cancel = release(shared)) cancel();
        });
    }

    // Ends the work's ownership by the context; its canceller, for a caller that still needs it.
    static std::function<void()> release(const std::shared_ptr<Shared>& shared) {
        Work* work = shared->work.data();
        shared->work = nullptr;
        if (!work) return nullptr;
        auto cancel = std::move(work->cancel);
        delete work;
        return cancel;
    }

    template <typename Token>
    static auto initiate(std::shared_ptr<Shared> shared, Start start, Token&& token) {
        return asio::async_initiate<Token, void(boost::system::error_code, std::optional<T>)>(
            [shared, start = std::move(start)](auto handler) mutable {
                auto slot = asio::get_associated_cancellation_slot(handler);
                {
                    std::lock_guard lock(shared->mutex);
                    shared->handler.emplace(std::move(handler));
                    shared->slot = slot;
                }
                // After the type-erased handler took the slot for itself: ours replaces it.
                if (slot.is_connected()) {
                    slot.assign([shared](asio::cancellation_type) {
                        if (complete(shared, boost::asio::error::operation_aborted, std::nullopt, false))
                            cancelWork(shared);
                    });
                }
                QObject* context = shared->context.data();
                if (!context) {
                    complete(shared, boost::asio::error::operation_aborted, std::nullopt, true);
                    return;
                }
                QMetaObject::invokeMethod(context, [shared, start = std::move(start)] {
                    {
                        std::lock_guard lock(shared->mutex);
                        if (shared->completed) return;
                    }
                    auto canceller = start([shared](T value) {
                        release(shared);
                        complete(shared, {}, std::move(value), true);
                    });
                    std::lock_guard lock(shared->mutex);
                    if (!shared->completed && shared->context)
                        shared->work = new Work(shared->context.data(), std::move(canceller));
                });
            },
            token);
    }

    // Hands the result to the awaiting task, once; false when it was already handed over or abandoned.
    static bool complete(const std::shared_ptr<Shared>& shared, boost::system::error_code ec, std::optional<T> value,
                         bool clearSlot) {
        // Posting under the lock: the loop's shutdown takes it before the loop goes away.
        std::lock_guard lock(shared->mutex);
        if (shared->completed || !shared->handler) return false;
        shared->completed = true;
        std::optional<Handler> handler;
        handler.emplace(std::move(*shared->handler));
        shared->handler.reset();
        asio::post(shared->executor, [shared, clearSlot, ec, handler = std::move(handler), value = std::move(value)]() mutable {
            if (clearSlot && shared->slot.is_connected()) shared->slot.clear();
            std::move (*handler)(ec, std::move(value));
        });
        return true;
    }
};

}  // namespace orvelle::speech::gateway
