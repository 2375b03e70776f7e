#pragma once

#include "core/TranscriptionTypes.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orvelle::speech {

// The audio of one utterance as the transcriber reads it: chunks of 16 kHz 16-bit mono in capture
// order, then one end, normal or failed (the capture failed; chunks already delivered stay valid).
class AudioChunkStream {
public:
    using OnChunk = std::function<void(QByteArray)>;
    using OnEnd = std::function<void(bool failed)>;

    virtual ~AudioChunkStream() = default;
    // Starts delivery. The callbacks may run on any thread, one at a time, every chunk before the end.
    virtual void consume(OnChunk onChunk, OnEnd onEnd) = 0;
    // The reader stops: nothing more needs to be delivered.
    virtual void cancel() = 0;
};

// Makes the audio source of one utterance.
using AudioChunkSource = std::function<std::shared_ptr<AudioChunkStream>(const TranscriptionConfig&)>;

// A chunk stream its producer pushes into from any thread; chunks wait until the reader attaches.
class PushedAudioChunks final : public AudioChunkStream {
public:
    // Returns false once the stream has ended or the reader has gone.
    bool push(QByteArray chunk);
    void finish(bool failed = false);

    void consume(OnChunk onChunk, OnEnd onEnd) override;
    void cancel() override;
    bool isCancelled() const;

private:
    void deliver(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::deque<QByteArray> pending_;
    bool ended_ = false, failed_ = false, endDelivered_ = false, cancelled_ = false, delivering_ = false;
    OnChunk onChunk_;
    OnEnd onEnd_;
};

}  // namespace orvelle::speech
