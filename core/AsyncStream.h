#pragma once

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvelle {

// A one-consumer stream of values with unbounded buffering. The producer yields from any thread and
// finishes once; the consumer attaches once with a context object and receives every value, in order, on
// the context's thread, then one finish call. Values yielded before the consumer attaches wait in the buffer.
// Either side can end the stream: the consumer by cancel() (or by its context going away), the producer
// by finish(); the producer learns of the end through onTermination, called exactly once.
template <typename T>
class AsyncStream : public std::enable_shared_from_this<AsyncStream<T>> {
public:
    using Ptr = std::shared_ptr<AsyncStream<T>>;
    static Ptr create() { return Ptr(new AsyncStream<T>()); }

    // Producer side. Returns false when the stream has ended (the value is dropped).
    bool yield(T value) {
        {
            std::lock_guard lock(mutex_);
            if (finished_ || cancelled_) return false;
            buffer_.push_back(std::move(value));
        }
        schedule();
        return true;
    }
    void finish() {
        {
            std::lock_guard lock(mutex_);
            if (finished_ || cancelled_) return;
            finished_ = true;
        }
        terminate();
        schedule();
    }
    // Called once when the stream ends from either side (on the thread that ended it). Set before producing.
    void setOnTermination(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        onTermination_ = std::move(fn);
    }

    // Consumer side. Attach once; later calls are ignored.
    void consume(QObject* context, std::function<void(T)> onValue, std::function<void()> onFinished = {}) {
        {
            std::lock_guard lock(mutex_);
            if (attached_) return;
            attached_ = true;
            context_ = context;
            onValue_ = std::move(onValue);
            onFinished_ = std::move(onFinished);
            if (context) {
                std::weak_ptr<AsyncStream<T>> weak = this->shared_from_this();
                contextGone_ = QObject::connect(context, &QObject::destroyed, [weak] {
                    if (auto self = weak.lock()) self->cancel();
                });
            }
        }
        schedule();
    }
    // The consumer stops: buffered values are dropped, nothing more is delivered, the producer is told.
    void cancel() {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) return;
            cancelled_ = true;
            buffer_.clear();
        }
        terminate();
        forgetContext();
    }
    bool isTerminated() const {
        std::lock_guard lock(mutex_);
        return finished_ || cancelled_;
    }

private:
    AsyncStream() = default;

    void terminate() {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            fn = std::move(onTermination_);
            onTermination_ = nullptr;
        }
        if (fn) fn();
    }

    // The context outlives the stream's end often (a long-lived controller runs many): its watch goes.
    void forgetContext() {
        QMetaObject::Connection watch;
        {
            std::lock_guard lock(mutex_);
            watch = std::exchange(contextGone_, {});
        }
        QObject::disconnect(watch);
    }

    // Posts one drain to the consumer's context. The post happens under the lock, and the context's
    // destruction cancels the stream under the same lock before the context is freed, so the context is
    // never reached from this thread after it is gone (no QPointer is read across threads).
    void schedule() {
        std::lock_guard lock(mutex_);
        if (!attached_ || drainPosted_ || cancelled_ || !context_) return;
        drainPosted_ = true;
        // The pending delivery keeps the stream alive, so a consumer need not hold it.
        QMetaObject::invokeMethod(
            context_, [self = this->shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
    }

    void drain() {
        for (;;) {
            std::optional<T> value;
            std::function<void()> finished;
            {
                std::lock_guard lock(mutex_);
                if (cancelled_) return;
                if (buffer_.empty()) {
                    drainPosted_ = false;
                    if (!finished_ || finishDelivered_) return;
                    finishDelivered_ = true;
                    finished = std::exchange(onFinished_, nullptr);
                } else {
                    value = std::move(buffer_.front());
                    buffer_.pop_front();
                }
            }
            if (!value) {
                // The end, whether or not the consumer asked to hear of it.
                forgetContext();
                if (finished) finished();
                return;
            }
            onValue_(std::move(*value));
        }
    }

    mutable std::mutex mutex_;
    std::deque<T> buffer_;
    bool finished_ = false;
    bool cancelled_ = false;
    bool attached_ = false;
    bool drainPosted_ = false;
    bool finishDelivered_ = false;
    QObject* context_ = nullptr;  // read only under the lock while not cancelled
    QMetaObject::Connection contextGone_;  // cancels the stream when the context goes
    std::function<void(T)> onValue_;
    std::function<void()> onFinished_;
    std::function<void()> onTermination_;
};

}  // namespace orvelle
