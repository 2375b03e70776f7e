#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace orvelle::platform {

// Work that may wait on outside input (a folder on a mount that hangs, a lock another process holds),
// done in order on a thread of its own; each result comes back as a queued call on the thread that made
// the queue. Destroying the queue cancels it without waiting: queued work is dropped, the work under way
// is told (`isCancelled`) and its result dropped, and its thread, detached, ends once that work returns.
// A read that never returns so holds neither its owner nor the process's exit.
class WorkerQueue {
public:
    WorkerQueue();
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Runs `work()` on the queue's thread after what was queued before, then `done(result)` on this
    // thread, unless the queue is gone by then. `work` may check `cancelled()` between its steps.
    template <typename Work, typename Done>
    void run(Work work, Done done) {
        using Result = std::invoke_result_t<Work&>;
        post([work = std::move(work), done = std::move(done)](const std::function<void(std::function<void()>)>& deliver) mutable {
            auto result = std::make_shared<Result>(work());
            deliver([done = std::move(done), result]() mutable { done(std::move(*result)); });
        });
    }
    // Whether the queue that runs the calling work was cancelled (false off a queue's thread).
    static bool cancelled();
    // Whether work is queued or under way.
    bool busy() const;

    // At the process's end: waits until no queue's thread is in the middle of work, at most `grace`, so
    // that a write under way ends whole; work that is stuck is left behind. False when some was.
    static bool settle(std::chrono::milliseconds grace);

private:
    friend class WorkerQueueReceiver;
    struct Shared;
    static void runJobs(const std::shared_ptr<Shared>& shared);
    void post(std::function<void(const std::function<void(std::function<void()>)>& deliver)> job);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> receiver_;  // results arrive through it; with it go those not yet delivered
};

}  // namespace orvelle::platform
