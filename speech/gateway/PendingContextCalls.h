#pragma once

#include <boost/asio/execution_context.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace orvelle::speech::gateway {

// The calls a loop's tasks are waiting on elsewhere (work on a Qt context's thread). Nothing inside the
// loop owns such a call, so its shutdown would not reach it: the call would keep the waiting task alive
// for good, and a late result would be handed to a loop that no longer exists. Registered calls are
// abandoned when the loop shuts down, before its queued work is dropped.
class PendingContextCalls final : public boost::asio::execution_context::service {
public:
    struct Call {
        virtual ~Call() = default;
        // Drops the waiting task and cancels the outside work; a result that still comes reaches nothing.
        virtual void abandon() = 0;
    };

    inline static boost::asio::execution_context::id id;

    explicit PendingContextCalls(boost::asio::execution_context& context) : service(context) {}

    void add(std::weak_ptr<Call> call) {
        std::lock_guard lock(mutex_);
        // Finished calls are only forgotten here, often enough to keep the list short.
        if (calls_.size() >= pruneAt_) {
            std::erase_if(calls_, [](const std::weak_ptr<Call>& c) { return c.expired(); });
            pruneAt_ = std::max<std::size_t>(16, 2 * calls_.size());
        }
        calls_.push_back(std::move(call));
    }

private:
    void shutdown() override {
        std::vector<std::shared_ptr<Call>> pending;
        {
            std::lock_guard lock(mutex_);
            for (const auto& weak : calls_)
                if (auto call = weak.lock()) pending.push_back(std::move(call));
            calls_.clear();
        }
        // Outside the lock: dropping a task may finish other calls.
        for (const auto& call : pending) call->abandon();
    }

    std::mutex mutex_;
    std::vector<std::weak_ptr<Call>> calls_;
    std::size_t pruneAt_ = 16;
};

}  // namespace orvelle::speech::gateway
