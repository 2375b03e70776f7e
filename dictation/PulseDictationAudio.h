#pragma once

#include "dictation/DictationPorts.h"

#include <memory>

namespace orvelle::speech { class CaptureEngine; }
namespace orvelle::speech { class InputDeviceReads; }
namespace orvelle::speech { class CueSound; }
namespace orvelle::speech { class Microphones; }
namespace orvelle::speech { class PulseContext; }
namespace orvelle { class UserDefaults; }
namespace orvelle::dictation {
}  // namespace orvelle::dictation

namespace orvelle::dictation {

// The controller's capture engine over the sound server's recorder. The blocking reconfigurations run on
// the thread pool and report back on the main thread.
class CaptureEngineAdapter final : public CaptureEnginePort {
public:
    explicit CaptureEngineAdapter(std::shared_ptr<speech::CaptureEngine> engine) : engine_(std::move(engine)) {}
    const std::shared_ptr<speech::CaptureEngine>& engine() const { return engine_; }

    void setDeviceChooser(std::function<std::optional<speech::AudioInputDevice>()> chooser) override;
    void prepareInputNode() override;
    bool isRunning() const override;
    MaybeError startFailure() const override;
    std::optional<double> bufferDuration() const override;
    std::optional<double> secondsSinceLastBuffer() const override;
    double normalizedLevel() const override;
    int peakAmplitude() const override;
    int conversionFailures() const override;
    bool hardwareRateChanged() const override;
    std::int64_t emittedByteCount() const override;
    std::int64_t emittedChunkCount() const override;
    void finishUtterance() override;
    void stop() override;
    void rebuildAfterDeviceChange(Done<MaybeError> done) override;
    void moveToDevice(const speech::AudioInputDevice& device, Done<MaybeError> done) override;

private:
    std::shared_ptr<speech::CaptureEngine> engine_;
};

// Audio for the controller on Linux. There is no per-application microphone permission: access counts as
// granted while the sound server accepts this client (it then lets it record), as not yet known while the
// connection is still being made, and as denied when the server cannot be reached.
class PulseDictationAudio final : public AudioSystemPort {
public:
    PulseDictationAudio(speech::PulseContext& context, const speech::InputDeviceReads& reads, speech::Microphones& microphones,
                        UserDefaults& defaults, Clock& clock);
    ~PulseDictationAudio() override;

    MicrophoneAuthorisation authorisation() const override;
    void requestAccess(Done<bool> done) override;
    bool hasDefaultInput() const override;
    std::shared_ptr<CaptureEnginePort> makeEngine() override;
    std::vector<speech::AudioInputDevice> ranked() const override;
    std::vector<speech::AudioInputDevice> listed() const override;
    std::optional<Instant> microphonesChangedAt() const override;
    void setCapturing(bool capturing) override;
    void playStartCue() override;
    void playEndCue() override;

private:
    speech::PulseContext& context_;
    const speech::InputDeviceReads& reads_;
    speech::Microphones& microphones_;
    Clock& clock_;
    std::unique_ptr<speech::CueSound> startCue_;
    std::unique_ptr<speech::CueSound> endCue_;
    bool asked_ = false;
};

}  // namespace orvelle::dictation
