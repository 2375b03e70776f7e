/*
 * Queues audio chunks in arrival order and releases them once ready. Appending, the two marks and
 * takeAll wake nextToSend, which then checks the state again. The sender calls markSent after each
 * chunk, or it is given the same one again.
 */
#include "speech/gateway/UtteranceBuffer.h"

namespace orvelle::speech {

void UtteranceBuffer::append(QByteArray chunk) {
    // Counted before the move below, which may leave chunk empty.
    retainedBytes_ += chunk.size();
    chunks_.append(std::move(chunk));
    changed_.notifyAll();
}

void UtteranceBuffer::markReady() {
    isReady_ = true;
    changed_.notifyAll();
}

void UtteranceBuffer::markFinished() {
    isFinished_ = true;
    changed_.notifyAll();
}

gateway::awaitable<std::optional<QByteArray>> UtteranceBuffer::nextToSend() {
    for (;;) {
        // Checked before the end condition, so chunks still queued when capture finishes are sent
        // first.
        if (auto chunk = readyChunk()) co_return chunk;
        if (taken_ || (isReady_ && isFinished_)) co_return std::nullopt;
        co_await changed_.wait();
    }
}

void UtteranceBuffer::markSent() {
    // The bound matters when takeAll empties the list between nextToSend and markSent.
    if (sentUpTo_ < chunks_.size()) ++sentUpTo_;
}

std::optional<QByteArray> UtteranceBuffer::readyChunk() const {
    if (isReady_ && sentUpTo_ < chunks_.size()) return chunks_[sentUpTo_];
    return std::nullopt;
}

QList<QByteArray> UtteranceBuffer::takeAll() {
    // Includes chunks already sent, because markSent only moves the index.
    QList<QByteArray> all = std::exchange(chunks_, {});
    sentUpTo_ = 0;
    retainedBytes_ = 0;
    taken_ = true;
    changed_.notifyAll();
    return all;
}

}  // namespace orvelle::speech
