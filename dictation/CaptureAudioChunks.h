#pragma once

#include "core/TranscriptionTypes.h"
#include "dictation/DictationPorts.h"
#include "speech/audio/ChunkAccumulator.h"

#include <QObject>

#include <functional>
#include <memory>

namespace orvelle::speech {
// Only declared: the gateway's header names its audio source like the capture engine's, so no file may
// see both, and this one is read next to either.
class AudioChunkStream;
}  // namespace orvelle::speech

namespace orvelle::dictation {

// How the gateway transcriber gets the audio of one utterance.
using GatewayChunkSource = std::function<std::shared_ptr<speech::AudioChunkStream>(const TranscriptionConfig&)>;

// One utterance's capture chunks as the gateway transcriber reads them: every chunk, then the end, failed
// when the capture reported an error. The capture stream is read on `context`'s thread (the main thread),
// as the transcriber's thread has no event loop of its own.
std::shared_ptr<speech::AudioChunkStream> gatewayChunks(speech::ChunkStream::Ptr chunks, QObject* context);
GatewayChunkSource gatewayChunkSource(std::function<speech::ChunkStream::Ptr(const TranscriptionConfig&)> provider,
                                      QObject* context);
// The chunks of a controller's capture engine (a CaptureEngineAdapter); none for any other engine.
GatewayChunkSource engineChunkSource(const std::shared_ptr<CaptureEnginePort>& engine, QObject* context);

}  // namespace orvelle::dictation
