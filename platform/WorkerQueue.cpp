#include "platform/WorkerQueue.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orvelle::platform {

namespace {

// Every queue's thread that is in the middle of work, for `settle`. Never destroyed: a detached thread
// left behind in a stuck read may still tell of its end while the process exits.
struct Working {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};
Working& working() {
    static Working* const w = new Working;
    return *w;
}

}  // namespace

struct WorkerQueue::Shared {
    using Job = std::function<void(const std::function<void(std::function<void()>)>&)>;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::deque<std::function<void()>> results;  // done, waiting for the receiver's turn
    QObject* receiver = nullptr;  // cleared (under the mutex) when the queue goes
    bool closed = false;
    bool closedHere = false;  // `closed`, as the thread that made the queue sees it without the mutex
    bool running = false;
    bool started = false;
    std::atomic<bool> cancelled = false;
};

namespace {
thread_local const std::atomic<bool>* currentCancellation = nullptr;
}  // namespace

// Results cross to the owner's thread through the queue's own mutex; the queued call that wakes the
// receiver carries nothing, so every byte a result holds is handed over under a lock the thread checker
// sees (Qt's own event queue locks are invisible to it).
class WorkerQueueReceiver : public QObject {
    Q_OBJECT
public:
    explicit WorkerQueueReceiver(std::shared_ptr<WorkerQueue::Shared> shared) : shared_(std::move(shared)) {}
    Q_INVOKABLE void drain() {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard lock(shared_->mutex);
            ready.swap(shared_->results);
        }
        // A result may end the queue (its owner goes): the rest are dropped.
        for (auto& result : ready) {
            if (shared_->closedHere) return;
            result();
        }
    }

private:
    std::shared_ptr<WorkerQueue::Shared> shared_;
};

WorkerQueue::WorkerQueue() : shared_(std::make_shared<Shared>()), receiver_(std::make_unique<WorkerQueueReceiver>(shared_)) {
    shared_->receiver = receiver_.get();
}

WorkerQueue::~WorkerQueue() {
    std::deque<std::function<void()>> undelivered;  // let go of outside the lock
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        shared_->closedHere = true;
        shared_->cancelled = true;
        shared_->receiver = nullptr;
        shared_->jobs.clear();
        undelivered.swap(shared_->results);
    }
    shared_->wake.notify_all();
    // This may run inside the delivery of one of its results: the receiver goes once that is over, and
    // results that reach it meanwhile find the queue closed.
    receiver_.release()->deleteLater();
}

bool WorkerQueue::cancelled() { return currentCancellation && currentCancellation->load(); }

bool WorkerQueue::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running || !shared_->jobs.empty();
}

void WorkerQueue::post(Shared::Job job) {
    bool start = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
        start = !std::exchange(shared_->started, true);
    }
    shared_->wake.notify_one();
    if (start) std::thread([shared = shared_] { runJobs(shared); }).detach();
}

bool WorkerQueue::settle(std::chrono::milliseconds grace) {
    Working& w = working();
    std::unique_lock lock(w.mutex);
    return w.changed.wait_for(lock, grace, [&w] { return w.count == 0; });
}

void WorkerQueue::runJobs(const std::shared_ptr<Shared>& shared) {
    currentCancellation = &shared->cancelled;
    const auto deliver = [&shared](std::function<void()> result) {
        std::lock_guard lock(shared->mutex);
        if (!shared->receiver) return;
        const bool wake = shared->results.empty();
        shared->results.push_back(std::move(result));
        if (wake) QMetaObject::invokeMethod(shared->receiver, "drain", Qt::QueuedConnection);
    };
    for (;;) {
        Shared::Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->closed || !shared->jobs.empty(); });
            if (shared->closed) return;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            shared->running = true;
        }
        {
            std::lock_guard lock(working().mutex);
            ++working().count;
        }
        job(deliver);
        job = nullptr;
        {
            std::lock_guard lock(shared->mutex);
            shared->running = false;
        }
        {
            std::lock_guard lock(working().mutex);
            --working().count;
        }
        working().changed.notify_all();
    }
}

}  // namespace orvelle::platform

#include "WorkerQueue.moc"
