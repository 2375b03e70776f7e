/*
 * Adapts a capture chunk stream, whose items are audio or an error, to the gateway's interface of
 * chunk and end callbacks. The source factory wraps a provider, so that each call with a
 * configuration yields a fresh adapter.
 */
#include "dictation/CaptureAudioChunks.h"

#include "speech/gateway/AudioChunkStream.h"

namespace orvelle::dictation {

namespace {

class CaptureAudioChunks final : public speech::AudioChunkStream {
public:
    CaptureAudioChunks(speech::ChunkStream::Ptr chunks, QObject* context) : chunks_(std::move(chunks)), context_(context) {}
    // Letting go of the adapter also ends the reading of the capture stream.
    ~CaptureAudioChunks() override { chunks_->cancel(); }

    void consume(OnChunk onChunk, OnEnd onEnd) override {
        // A capture error is the last item before the finish.
        auto failed = std::make_shared<bool>(false);
        chunks_->consume(
            context_,
            [onChunk = std::move(onChunk), failed](speech::ChunkStreamItem item) {
                if (item)
                    onChunk(std::move(*item));
                else
                    *failed = true;
            },
            [onEnd = std::move(onEnd), failed] { onEnd(*failed); });
    }
    void cancel() override { chunks_->cancel(); }

private:
    speech::ChunkStream::Ptr chunks_;
    // Not owned; it must still exist when consume() is called.
    QObject* context_;
};

}  // namespace

std::shared_ptr<speech::AudioChunkStream> gatewayChunks(speech::ChunkStream::Ptr chunks, QObject* context) {
    return std::make_shared<CaptureAudioChunks>(std::move(chunks), context);
}

GatewayChunkSource gatewayChunkSource(std::function<speech::ChunkStream::Ptr(const TranscriptionConfig&)> provider,
                                      QObject* context) {
    return [provider = std::move(provider), context](const TranscriptionConfig& config) {
        return gatewayChunks(provider(config), context);
    };
}

}  // namespace orvelle::dictation
