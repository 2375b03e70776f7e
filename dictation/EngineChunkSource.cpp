// Apart from CaptureAudioChunks.cpp: the capture engine's header and the gateway's cannot meet in one file.
#include "dictation/CaptureAudioChunks.h"
#include "dictation/PulseDictationAudio.h"
#include "speech/audio/CaptureEngine.h"

namespace orvelle::dictation {

GatewayChunkSource engineChunkSource(const std::shared_ptr<CaptureEnginePort>& engine, QObject* context) {
    const auto* adapter = dynamic_cast<const CaptureEngineAdapter*>(engine.get());
    if (!adapter || !adapter->engine()) return {};
    return gatewayChunkSource(speech::CaptureChunkSource{adapter->engine()}.provider(), context);
}

}  // namespace orvelle::dictation
