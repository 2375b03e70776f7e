/*
 * Carries chunks from a producer to one reader through a queue under a single mutex. push(),
 * finish() and consume() change the state under the lock and then call deliver(), which hands out
 * what is ready. cancel() empties the queue and makes later pushes return false.
 */
#include "speech/gateway/AudioChunkStream.h"

namespace orvelle::speech {

bool PushedAudioChunks::push(QByteArray chunk) {
    std::unique_lock lock(mutex_);
    if (ended_ || cancelled_) return false;
    pending_.push_back(std::move(chunk));
    deliver(lock);
    return true;
}

void PushedAudioChunks::finish(bool failed) {
    std::unique_lock lock(mutex_);
    if (ended_ || cancelled_) return;
    ended_ = true;
    failed_ = failed;
    deliver(lock);
}

void PushedAudioChunks::consume(OnChunk onChunk, OnEnd onEnd) {
    std::unique_lock lock(mutex_);
    if (onChunk_) return;
    onChunk_ = std::move(onChunk);
    onEnd_ = std::move(onEnd);
    deliver(lock);
}

void PushedAudioChunks::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    pending_.clear();
}

bool PushedAudioChunks::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Delivers outside the lock, one caller at a time, so the reader sees chunks and the end in order.
void PushedAudioChunks::deliver(std::unique_lock<std::mutex>& lock) {
    // A call that finds delivery in progress just leaves, even from inside a callback: the running
    // loop retakes the lock after each callback and picks up what was added.
    if (!onChunk_ || delivering_) return;
    delivering_ = true;
    for (;;) {
        if (cancelled_) break;
        if (!pending_.empty()) {
            QByteArray chunk = std::move(pending_.front());
            pending_.pop_front();
            lock.unlock();
            onChunk_(std::move(chunk));
            lock.lock();
            continue;
        }
        if (ended_ && !endDelivered_) {
            // Marked before unlocking, so onEnd_ runs once.
            endDelivered_ = true;
            const bool failed = failed_;
            lock.unlock();
            onEnd_(failed);
            lock.lock();
        }
        break;
    }
    delivering_ = false;
}

}  // namespace orvelle::speech
