#pragma once

#include "core/AsyncStream.h"
#include "speech/audio/CaptureError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvelle::speech {

// 16 kHz, 16-bit signed little-endian mono PCM; 3200 bytes (100 ms) except an utterance's last.
using AudioChunk = QByteArray;
// The chunks of one utterance, in order. A capture failure arrives as one last error item, after every
// whole chunk, and the stream then finishes.
using ChunkStreamItem = std::expected<AudioChunk, CaptureError>;
using ChunkStream = AsyncStream<ChunkStreamItem>;

// Cuts the converted bytes of one utterance into fixed-size chunks and delivers them on a chunk stream.
// Appends come from the audio thread, the finish from whichever thread ends the utterance. One lock orders
// both, and the chunks an append cuts are yielded before that lock is released, so a finish can never end
// the stream between an append's cut and its yield: every chunk cut precedes the end.
class ChunkAccumulator {
public:
    ChunkAccumulator(std::int64_t thresholdBytes, ChunkStream::Ptr continuation);

    // A stream with unbounded buffering and an accumulator feeding it.
    static std::pair<ChunkStream::Ptr, std::shared_ptr<ChunkAccumulator>> makeStream(std::int64_t thresholdBytes);
    // 100 ms of the gateway format: 3200.
    static std::int64_t defaultThresholdBytes();

    void append(QByteArrayView bytes);
    // Without an error the tail (if any) is delivered before the end; with one, the tail is dropped and the
    // stream ends with the error. Only the first finish counts.
    void finish(std::optional<CaptureError> error = std::nullopt);

    std::int64_t thresholdBytes() const { return thresholdBytes_; }
    std::int64_t emittedChunkCount() const;
    std::int64_t emittedByteCount() const;
    bool isFinished() const;

private:
    const std::int64_t thresholdBytes_;
    const ChunkStream::Ptr continuation_;
    mutable std::mutex mutex_;
    QByteArray pending_;
    std::int64_t emittedByteCount_ = 0;
    std::int64_t emittedChunkCount_ = 0;
    bool isFinished_ = false;
};

}  // namespace orvelle::speech
