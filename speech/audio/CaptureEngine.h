#pragma once

#include "core/Clock.h"
#include "core/TranscriptionTypes.h"
#include "speech/audio/AudioEngineBox.h"
#include "speech/audio/AudioInputDevice.h"
#include "speech/audio/CaptureDeviceChoice.h"
#include "speech/audio/CaptureError.h"
#include "speech/audio/ChunkAccumulator.h"
#include "speech/audio/ConverterBox.h"
#include "speech/audio/NegotiatedFormat.h"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvelle::speech {

// Records the microphone for dictation: a tap of 4096-frame buffers on the input, each converted to the
// gateway format, measured, and fed to the current utterance's accumulator. At every start it puts the
// chosen microphone on the input unit and waits for the hardware to switch. Its meters are cheap snapshots
// for the controller's health monitor, whose remedies are rebuildAfterDeviceChange and moveToDevice.
//
// One lock guards the state and is held only to read or write fields. Control operations block the caller
// (device waits, starting the audio system) and are run one at a time by the caller; buffers arrive on the
// audio system's own thread.
class CaptureEngine : public std::enable_shared_from_this<CaptureEngine> {
public:
    using DeviceChooser = std::function<std::optional<AudioInputDevice>()>;
    using Result = std::expected<void, CaptureError>;

    static std::shared_ptr<CaptureEngine> create(std::shared_ptr<AudioEngineBox> box, const InputDeviceReads& reads,
                                                 Clock& clock, CaptureDeviceChoice::Sleeper sleep = {});

    // Asked (from any thread) for the microphone at every start.
    void setDeviceChooser(DeviceChooser chooser);
    void prepareInputNode();

    // Starts a capture session; the accumulator (if any) receives its first utterance.
    Result start(std::shared_ptr<ChunkAccumulator> accumulator = nullptr);
    Result beginUtterance(std::shared_ptr<ChunkAccumulator> accumulator);
    // Begins the utterance on the running session, or starts one for it; a failure is kept as startFailure.
    Result openUtterance(std::shared_ptr<ChunkAccumulator> accumulator);
    void finishUtterance(const CaptureStopReason& reason);
    void stop(const CaptureStopReason& reason);

    // Restarts the running capture on the pinned device in whatever format the hardware now has.
    Result rebuildAfterDeviceChange();
    // Moves the running capture to another microphone, back to the previous one when it fails.
    Result moveToDevice(const AudioInputDevice& device);

    bool isRunning() const;
    int peakAmplitude() const;  // 0 to 32768
    double normalizedLevel() const;
    int conversionFailures() const;
    std::optional<double> secondsSinceLastBuffer() const;
    std::optional<double> bufferDuration() const;
    bool hardwareRateChanged() const;
    std::int64_t emittedChunkCount() const;
    std::int64_t emittedByteCount() const;
    std::optional<NegotiatedFormat> negotiatedFormat() const;
    std::optional<Instant> utteranceStartedAt() const;
    std::optional<CaptureStopReason> lastStopReason() const;
    // Why the last openUtterance failed: that utterance gets no audio. Cleared by a stop and the next open.
    std::optional<CaptureError> startFailure() const;
    std::optional<std::uint32_t> pinnedDevice() const;

    // The largest sample magnitude of 16-bit little-endian samples (32768 for -32768).
    static int amplitude(const QByteArray& samples);

private:
    struct State {
        bool isRunning = false;
        std::shared_ptr<ConverterBox> converter;
        std::shared_ptr<ChunkAccumulator> accumulator;
        std::optional<NegotiatedFormat> negotiatedFormat;
        int peakAmplitude = 0;
        int latestAmplitude = 0;
        std::optional<Instant> utteranceStartedAt;
        std::optional<CaptureStopReason> lastStopReason;
        std::optional<Instant> lastBufferAt;
        int conversionFailures = 0;
        DeviceChooser deviceChooser;
        std::optional<std::uint32_t> pinnedDevice;
        std::optional<CaptureError> startFailure;
    };

    CaptureEngine(std::shared_ptr<AudioEngineBox> box, const InputDeviceReads& reads, Clock& clock,
                  CaptureDeviceChoice::Sleeper sleep);
    void handleBuffer(const TappedBuffer& buffer);
    TapHandler weakHandler();
    Result reinstallTap(double sampleRate, std::uint32_t channelCount);
    Result rebuild();
    Result move(const AudioInputDevice& device);
    // A rebuild or move that left the engine idle ends the utterance with its error, so that the chunk
    // stream's reader learns of it instead of waiting for chunks that cannot come.
    Result endUtteranceIfIdle(Result result);
    void markIdle();
    AudioFormat hardwareFormat() const { return box_->hardwareFormat(); }
    AudioFormat clientFormat() const { return box_->clientFormat(); }

    mutable std::mutex mutex_;
    State state_;
    const std::shared_ptr<AudioEngineBox> box_;
    Clock& clock_;
    CaptureDeviceChoice choice_;
};

// What the dictation controller hands the transcriber: each call begins one utterance on the engine (starting
// a capture session when none runs) and returns its chunk stream. Failures arrive as the stream's error.
struct CaptureChunkSource {
    std::shared_ptr<CaptureEngine> engine;
    std::int64_t thresholdBytes = ChunkAccumulator::defaultThresholdBytes();

    ChunkStream::Ptr stream() const;
    // The function the transcriber calls once per utterance (the configuration is not read); it keeps the
    // engine alive.
    std::function<ChunkStream::Ptr(const TranscriptionConfig&)> provider() const;
};

}  // namespace orvelle::speech
