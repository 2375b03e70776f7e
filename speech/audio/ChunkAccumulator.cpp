/*
 * Gathers bytes until they fill chunks of exactly the threshold size, queues those on the stream
 * and keeps the rest for the next append. The finish delivers or drops that rest and closes the
 * stream; later appends are ignored. The counts change under the same lock as the yields, so they
 * agree with what was queued.
 */
#include "speech/audio/ChunkAccumulator.h"

#include "speech/audio/GatewayAudioTarget.h"

#include <algorithm>

namespace orvelle::speech {

// The threshold is at least 1, because with 0 the loop in append would never end.
ChunkAccumulator::ChunkAccumulator(std::int64_t thresholdBytes, ChunkStream::Ptr continuation)
    : thresholdBytes_(std::max<std::int64_t>(1, thresholdBytes)), continuation_(std::move(continuation)) {}

std::pair<ChunkStream::Ptr, std::shared_ptr<ChunkAccumulator>> ChunkAccumulator::makeStream(std::int64_t thresholdBytes) {
    auto stream = ChunkStream::create();
    return {stream, std::make_shared<ChunkAccumulator>(thresholdBytes, stream)};
}

std::int64_t ChunkAccumulator::defaultThresholdBytes() {
    static const std::int64_t value = GatewayAudioTarget::gateway.byteCount(0.1);
    return value;
}

void ChunkAccumulator::append(QByteArrayView bytes) {
    if (bytes.isEmpty()) return;
    // Yielding only queues the chunk for the consumer, so holding the lock across it costs nothing on the
    // audio thread and keeps the yields in order with a concurrent finish.
    std::lock_guard lock(mutex_);
    if (isFinished_) return;
    pending_.append(bytes.data(), bytes.size());
    qsizetype offset = 0;
    while (pending_.size() - offset >= thresholdBytes_) {
        continuation_->yield(AudioChunk(pending_.constData() + offset, qsizetype(thresholdBytes_)));
        offset += qsizetype(thresholdBytes_);
        ++emittedChunkCount_;
        emittedByteCount_ += thresholdBytes_;
    }
    // The front is removed once, after the loop. With 7000 bytes pending and a threshold of 3200,
    // two chunks leave and 600 bytes stay.
    if (offset > 0) pending_.remove(0, offset);
}

void ChunkAccumulator::finish(std::optional<CaptureError> error) {
    std::lock_guard lock(mutex_);
    if (isFinished_) return;
    isFinished_ = true;
    if (error) {
        pending_.clear();
        continuation_->yield(std::unexpected(std::move(*error)));
    } else if (!pending_.isEmpty()) {
        ++emittedChunkCount_;
        emittedByteCount_ += pending_.size();
        // The chunk shares the buffer's data until the clear below, which leaves the queued copy
        // intact.
        continuation_->yield(AudioChunk(pending_));
        pending_.clear();
    }
    continuation_->finish();
}

std::int64_t ChunkAccumulator::emittedChunkCount() const {
    std::lock_guard lock(mutex_);
    return emittedChunkCount_;
}

std::int64_t ChunkAccumulator::emittedByteCount() const {
    std::lock_guard lock(mutex_);
    return emittedByteCount_;
}

bool ChunkAccumulator::isFinished() const {
    std::lock_guard lock(mutex_);
    return isFinished_;
}

}  // namespace orvelle::speech
