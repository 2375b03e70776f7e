/*
 * Runs tasks on a pool of threads that grows on demand, provides a sleep that shutdown can
 * interrupt, and turns exceptions into QUORError values. spawn queues a job under the pool's
 * mutex, and the threads loop in work, taking jobs from the front. shutdown raises two flags under
 * separate mutexes: one makes the threads cancel what is still queued, the other wakes sleepers.
 * From then on spawn and sleepFor throw Cancelled.
 */
#include "Runtime.h"

#include <algorithm>

namespace quorrel::detail {

void throwApi(std::string code, std::string message, std::int32_t status) {
    // Throws a shared pointer, so a handler for std::exception does not match it; toError catches
    // the pointer type.
    throw std::make_shared<QUORApiError>(std::move(code), std::move(message), status);
}

// Each thread holds its own shared pointer to this state, so a detached thread can finish after
// the Runtime is gone.
struct Runtime::Pool {
    struct Job {
        std::function<void()> task;
        std::function<void()> cancel;
    };
    // At least one thread is allowed, since with a limit of 0 queued jobs would never run.
    explicit Pool(std::size_t max) : maxThreads(std::max<std::size_t>(1, max)) {}

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Job> queue;
    std::vector<std::thread> threads;
    // Threads waiting for a job. A notified thread still counts until it has the mutex again, and
    // its job stays queued just as long.
    std::size_t idle = 0;
    const std::size_t maxThreads;
    bool stopping = false;
};

Runtime::Runtime(std::size_t maxThreads, Delay delay)
    : pool_(std::make_shared<Pool>(maxThreads)), delay_(std::move(delay)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::work(const std::shared_ptr<Pool>& pool) {
    std::unique_lock lock(pool->mutex);
    for (;;) {
        ++pool->idle;
        pool->cv.wait(lock, [&] { return pool->stopping || !pool->queue.empty(); });
        --pool->idle;
        // An empty queue here means stopping, so threads leave only after the remaining jobs have
        // been cancelled.
        if (pool->queue.empty()) return;
        Pool::Job job = std::move(pool->queue.front());
        pool->queue.pop_front();
        // Read under the lock: a job taken before shutdown runs, one taken after it is cancelled.
        const bool cancelled = pool->stopping;
        lock.unlock();
        if (cancelled) job.cancel();
        else job.task();
        job = {};  // what the job holds goes on this thread, outside the lock
        lock.lock();
    }
}

void Runtime::spawn(std::function<void()> task, std::function<void()> cancel) {
    std::lock_guard lock(pool_->mutex);
    if (pool_->stopping) throw Cancelled{};
    pool_->queue.push_back(Pool::Job{std::move(task), std::move(cancel)});
    // A new thread only when every thread is busy with something else.
    if (pool_->queue.size() > pool_->idle && pool_->threads.size() < pool_->maxThreads) {
        try {
            pool_->threads.emplace_back([pool = pool_] { work(pool); });
        } catch (...) {
            if (pool_->threads.empty()) {
                // No thread exists to run the job, so it is withdrawn before the caller sees the
                // exception.
                pool_->queue.pop_back();
                throw;
            }
            // The threads there are will take it.
        }
    }
    pool_->cv.notify_one();
}

std::size_t Runtime::threadCount() const {
    std::lock_guard lock(pool_->mutex);
    return pool_->threads.size();
}

void Runtime::shutdown() {
    // Queued tasks are cancelled from here on, before a running one can end and take the next.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(pool_->mutex);
        pool_->stopping = true;
        // Taking the threads out lets them be joined without the lock, which they need to finish.
        // A second call finds none left to join.
        threads.swap(pool_->threads);
    }
    {
        std::lock_guard lock(mutex);
        cancelled_ = true;
    }
    cv.notify_all();
    pool_->cv.notify_all();
    for (auto& thread : threads) {
        // A task may itself trigger the shutdown, and a thread cannot join itself.
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
}

void Runtime::sleepFor(std::chrono::milliseconds ms) {
    // A supplied delay is not interrupted by shutdown, so the flag is checked on both sides of it.
    if (delay_) {
        {
            std::lock_guard lock(mutex);
            if (cancelled_) throw Cancelled{};
        }
        delay_(ms);
        std::lock_guard lock(mutex);
        if (cancelled_) throw Cancelled{};
        return;
    }
    // In steps of at most a day: the clock's arithmetic would overflow on a saturated pause.
    constexpr std::chrono::milliseconds step = std::chrono::hours(24);
    std::unique_lock lock(mutex);
    // A pause of 50 hours waits 24, 24 and 2; zero or less skips the loop and only checks for
    // cancellation.
    while (ms > std::chrono::milliseconds::zero()) {
        const auto part = std::min(ms, step);
        if (cv.wait_for(lock, part, [&] { return cancelled_; })) throw Cancelled{};
        ms -= part;
    }
    if (cancelled_) throw Cancelled{};
}

// The first matching handler wins, so the specific types stand before std::exception.
QUORError toError(std::exception_ptr error) {
    QUORError out;
    try {
        std::rethrow_exception(error);
    } catch (const ApiErrorPtr& api) {
        out.kind = QUORError::Kind::Api;
        out.message = api->message();
        out.api = api;
    } catch (const Cancelled& cancelled) {
        out.kind = QUORError::Kind::Cancelled;
        out.message = cancelled.message;
    } catch (const HostFailure& host) {
        out.kind = QUORError::Kind::Host;
        out.host = host.error;
        try {
            // Rethrown only to read its text; the original exception stays in out.host.
            std::rethrow_exception(host.error);
        } catch (const std::exception& e) {
            out.message = e.what();
        } catch (...) {
            out.message = "The host reported a failure";
        }
    } catch (const DecodingError& e) {
        out.kind = QUORError::Kind::Decoding;
        out.message = e.what();
    } catch (const ArgumentError& e) {
        out.kind = QUORError::Kind::Argument;
        out.message = e.what();
    } catch (const std::exception& e) {
        out.kind = QUORError::Kind::Other;
        out.message = e.what();
    } catch (...) {
        out.kind = QUORError::Kind::Other;
        out.message = "Unknown failure";
    }
    return out;
}

}  // namespace quorrel::detail
