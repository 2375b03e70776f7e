#pragma once

#include "speech/audio/AudioEngineBox.h"
#include "speech/audio/PulseSource.h"

#include <memory>
#include <mutex>
#include <optional>

struct pa_stream;

namespace orvelle::speech {

class PulseContext;

// The capture's audio system on the sound server: the tap is a record stream on the unit's current source,
// in 32-bit float at the source's own rate and channels, with fragments of 4096 frames. The unit follows the
// server's default input until a device is set or a tap is attached; the stream then stays on its source:
// when the source goes away the stream ends, the capture engine decides where to go next, and the unit
// follows the default again. An output's monitor is never followed.
class PulseRecorder final : public AudioEngineBox, private InputUnit {
public:
    static constexpr std::uint32_t tapFrames = 4096;

    explicit PulseRecorder(PulseContext& context);
    ~PulseRecorder() override;

    InputUnit* inputUnit() override { return this; }
    AudioFormat clientFormat() const override;
    AudioFormat hardwareFormat() const override;
    std::expected<void, QString> attachTap(const AudioFormat& format, TapHandler handler) override;
    void detachTap() override;
    std::expected<void, QString> start() override;
    void stop() override;

private:
    struct Tap;
    // The source set on the unit while it is there, else the server's default input.
    std::optional<PulseSource> currentSource(int* status = nullptr) const;
    int currentDevice(std::uint32_t& id) const override;
    int setCurrentDevice(std::uint32_t id) override;
    static void readCallback(pa_stream* stream, std::size_t bytes, void* tap);
    void detachLocked();

    PulseContext& context_;
    mutable std::mutex mutex_;
    std::optional<std::uint32_t> device_;  // none: the server's default source
    // Touched only with the main loop locked.
    pa_stream* stream_ = nullptr;
    std::unique_ptr<Tap> tap_;
};

}  // namespace orvelle::speech
