/*
 * Runs microphone capture: puts a device on the input unit, taps its bus, converts the tapped
 * buffers and appends the bytes to the current utterance's accumulator. openUtterance starts the
 * hardware or joins a capture already running; finishUtterance ends the utterance alone, while
 * stop ends both. rebuild and move take the tap down and put it back while an utterance is open.
 * What the tap's callback shares with the other callers sits in state_ under mutex_, which is held
 * for short copies and updates; calls into the box, the converter and the accumulator are made
 * without it.
 */
#include "speech/audio/CaptureEngine.h"

#include "speech/audio/AudioLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvelle::speech {

namespace {

constexpr double tapFrames = 4096;

}  // namespace

// weakHandler relies on weak_from_this, which gives an empty pointer unless a shared_ptr owns the
// engine. Building the engine here ensures that.
std::shared_ptr<CaptureEngine> CaptureEngine::create(std::shared_ptr<AudioEngineBox> box, const InputDeviceReads& reads,
                                                     Clock& clock, CaptureDeviceChoice::Sleeper sleep) {
    return std::shared_ptr<CaptureEngine>(new CaptureEngine(std::move(box), reads, clock, std::move(sleep)));
}

CaptureEngine::CaptureEngine(std::shared_ptr<AudioEngineBox> box, const InputDeviceReads& reads, Clock& clock,
                             CaptureDeviceChoice::Sleeper sleep)
    : box_(std::move(box)), clock_(clock), choice_(reads, clock, std::move(sleep)) {}

void CaptureEngine::setDeviceChooser(DeviceChooser chooser) {
    std::lock_guard lock(mutex_);
    state_.deviceChooser = std::move(chooser);
}

void CaptureEngine::prepareInputNode() { box_->prepare(); }

// The handler goes to the box, which the engine itself holds, so a strong pointer in it could keep
// the engine alive through its own tap. A buffer that arrives after the engine is gone finds
// lock() empty and is dropped.
TapHandler CaptureEngine::weakHandler() {
    std::weak_ptr<CaptureEngine> weak = weak_from_this();
    return [weak](const TappedBuffer& buffer) {
        if (auto self = weak.lock()) self->handleBuffer(buffer);
    };
}

// The steps build on one another: the device goes on the unit before formats are read, the
// hardware format decides the converter, and the state is filled before the tap goes in. The
// accumulator may be null; the capture then runs without an utterance until beginUtterance
// supplies one. On failure the accumulator is not finished here: CaptureChunkSource::stream does
// that with the returned error.
CaptureEngine::Result CaptureEngine::start(std::shared_ptr<ChunkAccumulator> accumulator) {
    DeviceChooser chooser;
    {
        std::lock_guard lock(mutex_);
        if (state_.isRunning) return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("a capture session is already running")));
        chooser = state_.deviceChooser;
    }
    if (chooser) {
        // The id pinned is the one the unit ended up on, which is the previous device when the
        // chosen one turned out unusable. rebuild puts this id back on the unit.
        if (auto pinned = choice_.selectChosenDevice(chooser(), box_->inputUnit(), [this] { return hardwareFormat(); })) {
            std::lock_guard lock(mutex_);
            state_.pinnedDevice = pinned;
        }
    }
    const AudioFormat client = clientFormat();
    // Tested before the wait, so an input without a usable format fails at once and not after up
    // to 0.3 s.
    if (!client.isUsable()) return std::unexpected(CaptureError::degenerateInputFormat(client.sampleRate, client.channelCount));
    if (chooser) {
        // The answer does not matter: the wait only gives the hardware time to settle on the device.
        if (auto device = chooser())
            choice_.waitUntilReady(*device, [this] { return hardwareFormat(); }, [this] { return clientFormat(); });
    }
    // Read after the wait because the rate may have changed meanwhile. A converter built for 48000
    // Hz would be wrong for a bus that has settled at 44100 Hz.
    const AudioFormat hardware = hardwareFormat();
    auto negotiated = NegotiatedFormat::make(hardware);
    if (!negotiated) return std::unexpected(negotiated.error());
    {
        std::lock_guard lock(mutex_);
        state_.negotiatedFormat = *negotiated;
    }
    ORV_LOG(captureEngine) << "capture negotiated bus format: " << negotiated->logDescription();

    std::shared_ptr<ConverterBox> converter = ConverterBox::create(hardware);
    if (!converter) return std::unexpected(CaptureError::converterUnavailable(hardware.sampleRate, hardware.channelCount));
    {
        // All of this must stand before the tap is attached: handleBuffer drops a buffer when
        // isRunning is false or the converter or accumulator is missing. The meters go back to
        // zero so that they describe this session.
        std::lock_guard lock(mutex_);
        state_.converter = converter;
        state_.accumulator = accumulator;
        state_.lastStopReason.reset();
        state_.isRunning = true;
        state_.peakAmplitude = state_.latestAmplitude = 0;
        state_.lastBufferAt.reset();
        state_.conversionFailures = 0;
        state_.utteranceStartedAt = accumulator ? std::optional(clock_.now()) : std::nullopt;
    }
    box_->detachTap();
    if (auto attached = box_->attachTap(hardware, weakHandler()); !attached) {
        {
            // Undone so that the next start is not refused as already running.
            std::lock_guard lock(mutex_);
            state_.isRunning = false;
            state_.converter.reset();
            state_.accumulator.reset();
        }
        return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("the bus would not take a tap: ") + attached.error()));
    }
    if (auto started = box_->start(); !started) {
        // The tap went in before the box was started, so a failed start has to take it off again.
        box_->detachTap();
        {
            std::lock_guard lock(mutex_);
            state_.isRunning = false;
            state_.converter.reset();
            state_.accumulator.reset();
        }
        return std::unexpected(CaptureError::engineStartFailed(started.error()));
    }
    return {};
}

// Takes one buffer from the tap to the accumulator. The shared_ptr copies let the conversion run
// without the lock and keep both objects alive if stop or finishUtterance clears the state
// meanwhile.
void CaptureEngine::handleBuffer(const TappedBuffer& buffer) {
    std::shared_ptr<ConverterBox> converter;
    std::shared_ptr<ChunkAccumulator> accumulator;
    {
        std::lock_guard lock(mutex_);
        if (!state_.isRunning || !state_.converter || !state_.accumulator) return;
        converter = state_.converter;
        accumulator = state_.accumulator;
    }
    auto bytes = converter->convert(buffer);
    if (!bytes) {
        std::lock_guard lock(mutex_);
        // A failed conversion leaves lastBufferAt alone, so secondsSinceLastBuffer goes on growing
        // although the tap still delivers.
        ++state_.conversionFailures;
        return;
    }
    const int level = amplitude(*bytes);
    const Instant now = clock_.now();
    {
        std::lock_guard lock(mutex_);
        state_.peakAmplitude = std::max(state_.peakAmplitude, level);
        state_.latestAmplitude = level;
        state_.lastBufferAt = now;
    }
    accumulator->append(*bytes);
}

// The largest absolute value among the 16-bit samples; 0 for empty input, and an odd last byte is
// ignored. memcpy avoids reading an int16 from an address that may not be aligned for it. Widening
// to int first lets -32768 become 32768, which does not fit in 16 bits.
int CaptureEngine::amplitude(const QByteArray& samples) {
    int peak = 0;
    const qsizetype count = samples.size() / 2;
    const char* data = samples.constData();
    for (qsizetype i = 0; i < count; ++i) {
        std::int16_t s;
        std::memcpy(&s, data + 2 * i, 2);
        peak = std::max(peak, std::abs(int(s)));
    }
    return peak;
}

// Joins the running capture: tap, converter, pinned device and conversionFailures carry over, and
// only the utterance's own values are reset. An accumulator still in place means an utterance is
// in flight, and finishUtterance must take it out first.
CaptureEngine::Result CaptureEngine::beginUtterance(std::shared_ptr<ChunkAccumulator> accumulator) {
    std::lock_guard lock(mutex_);
    if (!state_.isRunning || state_.accumulator)
        return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("no running capture, or an utterance is already in flight")));
    state_.accumulator = std::move(accumulator);
    state_.lastStopReason.reset();
    state_.peakAmplitude = state_.latestAmplitude = 0;
    state_.utteranceStartedAt = clock_.now();
    return {};
}

CaptureEngine::Result CaptureEngine::openUtterance(std::shared_ptr<ChunkAccumulator> accumulator) {
    // The lock is released between isRunning and the call, but both branches check the flag again,
    // so a capture that started or stopped in between is answered with an error. startFailure then
    // holds the outcome until a later open succeeds or stop clears it.
    Result result = isRunning() ? beginUtterance(std::move(accumulator)) : start(std::move(accumulator));
    std::lock_guard lock(mutex_);
    if (result) state_.startFailure.reset();
    else state_.startFailure = result.error();
    return result;
}

// Leaves the hardware and the tap running, so the next beginUtterance needs no device work. With
// the accumulator taken out, handleBuffer drops what arrives, and the chunk and byte counts read 0
// until another utterance begins.
void CaptureEngine::finishUtterance(const CaptureStopReason& reason) {
    std::shared_ptr<ChunkAccumulator> taken;
    {
        std::lock_guard lock(mutex_);
        if (!state_.isRunning || !state_.accumulator) return;
        state_.lastStopReason = reason;
        taken = std::move(state_.accumulator);
        state_.accumulator.reset();
    }
    // Called after the lock is released, so whatever finishing sets off may use the engine's
    // meters, which take the same mutex.
    taken->finish(reason.error());
}

// isRunning falls first, so buffers that arrive while the box shuts down are ignored. The box is
// stopped even if no capture was running, but finish is called only by the stop that ended the
// run; a second stop does not repeat it.
void CaptureEngine::stop(const CaptureStopReason& reason) {
    std::shared_ptr<ChunkAccumulator> taken;
    bool wasRunning = false;
    {
        std::lock_guard lock(mutex_);
        state_.startFailure.reset();
        if (state_.isRunning) {
            wasRunning = true;
            state_.isRunning = false;
            state_.lastStopReason = reason;
            state_.converter.reset();
            // The field keeps the accumulator until the next start, so the counts still report this utterance.
            taken = state_.accumulator;
        }
    }
    box_->detachTap();
    box_->stop();
    if (wasRunning && taken) taken->finish(reason.error());
}

// Rebuild and move.

void CaptureEngine::markIdle() {
    // Only the flag falls. The accumulator stays for endUtteranceIfIdle, which needs it to pass
    // the error on.
    std::lock_guard lock(mutex_);
    state_.isRunning = false;
}

// Decides whether a failed rebuild or move also ends the utterance. If the engine still runs, for
// example back on the old device after a refused move, the error is returned and the utterance
// goes on. If it is idle, no more audio will come, so the accumulator is finished with the error
// and its reader does not wait for more.
CaptureEngine::Result CaptureEngine::endUtteranceIfIdle(Result result) {
    if (result) return result;
    std::shared_ptr<ChunkAccumulator> accumulator;
    {
        std::lock_guard lock(mutex_);
        if (state_.isRunning) return result;
        state_.converter.reset();
        accumulator = state_.accumulator;  // kept for the counts, as a stop does
    }
    if (accumulator) accumulator->finish(result.error());
    return result;
}

CaptureEngine::Result CaptureEngine::rebuildAfterDeviceChange() { return endUtteranceIfIdle(rebuild()); }

CaptureEngine::Result CaptureEngine::moveToDevice(const AudioInputDevice& device) { return endUtteranceIfIdle(move(device)); }

// Puts the capture back on the pinned device, or on the unit's present one when nothing is pinned.
// The utterance's accumulator is left in place, so chunks continue in the same stream after the
// gap.
CaptureEngine::Result CaptureEngine::rebuild() {
    std::optional<std::uint32_t> pinned;
    {
        std::lock_guard lock(mutex_);
        if (!state_.isRunning) return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("no capture is running")));
        pinned = state_.pinnedDevice;
    }
    box_->stop();
    box_->detachTap();
    // The result is not needed: a refusal is logged by setInputDevice, and the format check below
    // decides whether the device now on the unit can be used.
    if (InputUnit* unit = box_->inputUnit(); pinned && unit) CaptureDeviceChoice::setInputDevice(*pinned, *unit);
    const AudioFormat format = hardwareFormat();
    if (!format.isUsable()) {
        markIdle();
        return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("the bus has no usable format")));
    }
    if (auto reinstalled = reinstallTap(format.sampleRate, format.channelCount); !reinstalled) return reinstalled;
    {
        std::lock_guard lock(mutex_);
        state_.conversionFailures = 0;
    }
    ORV_LOG(captureEngine) << "MIC: rebuilt on " << NegotiatedFormat::logDescription(format.sampleRate, format.channelCount);
    return {};
}

// Expects the box stopped and the tap detached. The arguments become the negotiated format, while
// converter and tap use the format read here; if the two rates differ by 1 Hz or more,
// hardwareRateChanged reports it. Each failure marks the engine idle and leaves ending the
// utterance to endUtteranceIfIdle.
CaptureEngine::Result CaptureEngine::reinstallTap(double sampleRate, std::uint32_t channelCount) {
    const AudioFormat hardware = hardwareFormat();
    {
        std::lock_guard lock(mutex_);
        if (auto format = NegotiatedFormat::make(sampleRate, channelCount)) state_.negotiatedFormat = *format;
    }
    // The tap is installed with the hardware's format as read now: that is what the audio system will deliver.
    std::shared_ptr<ConverterBox> converter = ConverterBox::create(hardware);
    if (!converter) {
        markIdle();
        return std::unexpected(CaptureError::converterUnavailable(sampleRate, channelCount));
    }
    {
        // The new converter replaces the old one before the tap is attached, so no buffer in the
        // new format meets a converter made for the old rate.
        std::lock_guard lock(mutex_);
        state_.converter = converter;
    }
    if (auto attached = box_->attachTap(hardware, weakHandler()); !attached) {
        markIdle();
        return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("the bus would not take a tap: ") + attached.error()));
    }
    if (auto started = box_->start(); !started) {
        box_->detachTap();
        markIdle();
        return std::unexpected(CaptureError::engineStartFailed(started.error()));
    }
    return {};
}

CaptureEngine::Result CaptureEngine::move(const AudioInputDevice& device) {
    {
        std::lock_guard lock(mutex_);
        if (!state_.isRunning) return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("no capture is running")));
    }
    box_->stop();
    box_->detachTap();
    InputUnit* unit = box_->inputUnit();
    if (!unit) return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("the input has no unit to move")));
    std::uint32_t previous = 0;
    // Kept so that the unit can go back if the new device never becomes ready.
    const int previousStatus = unit->currentDevice(previous);

    // The result is dropped because move returns its own error. If reinstallTap fails it marks the
    // engine idle, and endUtteranceIfIdle acts on that.
    auto reinstallOnCurrent = [this] {
        const AudioFormat format = hardwareFormat();
        if (format.isUsable()) (void)reinstallTap(format.sampleRate, format.channelCount);
    };
    if (!CaptureDeviceChoice::setInputDevice(device.id, *unit)) {
        // After a refusal the unit still has its old device, so capture resumes there while the
        // caller gets the error.
        reinstallOnCurrent();
        return std::unexpected(CaptureError::engineStartFailed(QStringLiteral("the system refused to move to ") + device.name));
    }
    // Blocks for up to 0.3 s until the bus runs at the new device's rate; installing the tap
    // earlier could fix the converter to the old device's format.
    if (auto ready = choice_.waitUntilReady(device, [this] { return hardwareFormat(); }, [this] { return clientFormat(); })) {
        {
            std::lock_guard lock(mutex_);
            state_.conversionFailures = 0;
            // From now on a rebuild selects the new device, not the one chosen at start.
            state_.pinnedDevice = device.id;
        }
        if (auto reinstalled = reinstallTap(ready->sampleRate, ready->channelCount); !reinstalled) return reinstalled;
        ORV_LOG(captureEngine) << "MIC: engine moved to " << device.name << ", "
                               << NegotiatedFormat::logDescription(ready->sampleRate, ready->channelCount);
        return {};
    }
    ORV_LOG_ERROR(captureEngine) << device.name << " is not ready to record; trying the next one";
    if (previousStatus == 0 && CaptureDeviceChoice::setInputDevice(previous, *unit)) {
        {
            std::lock_guard lock(mutex_);
            // Pins the device that was restored, so a later rebuild does not return to the one
            // that failed.
            state_.pinnedDevice = previous;
        }
        reinstallOnCurrent();
    }
    // An error even when the old device records again: the caller learns that the move failed and
    // can try another device.
    return std::unexpected(CaptureError::engineStartFailed(device.name + QStringLiteral(" was not ready")));
}

// Meters.

bool CaptureEngine::isRunning() const {
    std::lock_guard lock(mutex_);
    return state_.isRunning;
}

int CaptureEngine::peakAmplitude() const {
    std::lock_guard lock(mutex_);
    return state_.peakAmplitude;
}

double CaptureEngine::normalizedLevel() const {
    std::lock_guard lock(mutex_);
    // 16384 gives about 0.5. The cap is for a sample of -32768, whose amplitude of 32768 would
    // come out just above 1.
    return std::min(1.0, state_.latestAmplitude / 32767.0);
}

int CaptureEngine::conversionFailures() const {
    std::lock_guard lock(mutex_);
    return state_.conversionFailures;
}

// None until the first converted buffer after a start. The time stays across utterances, and
// buffers that arrive between them do not renew it, so just after beginUtterance it can still
// count from the previous utterance.
std::optional<double> CaptureEngine::secondsSinceLastBuffer() const {
    std::optional<Instant> last;
    {
        std::lock_guard lock(mutex_);
        last = state_.lastBufferAt;
    }
    if (!last) return std::nullopt;
    return toSeconds(clock_.now() - *last);
}

// The seconds one tapped buffer of 4096 frames covers: about 0.085 at 48000 Hz and 0.093 at 44100
// Hz. None before a format has been negotiated.
std::optional<double> CaptureEngine::bufferDuration() const {
    std::lock_guard lock(mutex_);
    if (!state_.negotiatedFormat || !(state_.negotiatedFormat->sampleRate() > 0)) return std::nullopt;
    return tapFrames / state_.negotiatedFormat->sampleRate();
}

bool CaptureEngine::hardwareRateChanged() const {
    std::optional<NegotiatedFormat> negotiated;
    {
        std::lock_guard lock(mutex_);
        negotiated = state_.negotiatedFormat;
    }
    if (!negotiated) return false;
    return std::fabs(hardwareFormat().sampleRate - negotiated->sampleRate()) >= 1;
}

// Still answers for the last utterance after a stop, which keeps the accumulator, but gives 0
// after finishUtterance, which takes it out.
std::int64_t CaptureEngine::emittedChunkCount() const {
    std::shared_ptr<ChunkAccumulator> accumulator;
    {
        std::lock_guard lock(mutex_);
        accumulator = state_.accumulator;
    }
    return accumulator ? accumulator->emittedChunkCount() : 0;
}

std::int64_t CaptureEngine::emittedByteCount() const {
    std::shared_ptr<ChunkAccumulator> accumulator;
    {
        std::lock_guard lock(mutex_);
        accumulator = state_.accumulator;
    }
    return accumulator ? accumulator->emittedByteCount() : 0;
}

std::optional<NegotiatedFormat> CaptureEngine::negotiatedFormat() const {
    std::lock_guard lock(mutex_);
    return state_.negotiatedFormat;
}

std::optional<Instant> CaptureEngine::utteranceStartedAt() const {
    std::lock_guard lock(mutex_);
    return state_.utteranceStartedAt;
}

std::optional<CaptureStopReason> CaptureEngine::lastStopReason() const {
    std::lock_guard lock(mutex_);
    return state_.lastStopReason;
}

// Set by openUtterance alone; a failed rebuild or move reports through its result and does not
// show here.
std::optional<CaptureError> CaptureEngine::startFailure() const {
    std::lock_guard lock(mutex_);
    return state_.startFailure;
}

std::optional<std::uint32_t> CaptureEngine::pinnedDevice() const {
    std::lock_guard lock(mutex_);
    return state_.pinnedDevice;
}

// The chunk source.

ChunkStream::Ptr CaptureChunkSource::stream() const {
    auto [stream, accumulator] = ChunkAccumulator::makeStream(thresholdBytes);
    // A failure to open is delivered through the stream: the accumulator is finished with the
    // error, so the caller gets a stream in either case and meets the error while reading it.
    if (const auto result = engine->openUtterance(accumulator); !result) accumulator->finish(result.error());
    return stream;
}

std::function<ChunkStream::Ptr(const TranscriptionConfig&)> CaptureChunkSource::provider() const {
    // The function holds its own copy of the source, so it can outlive this object. The
    // configuration it is given has no influence on the stream.
    return [source = *this](const TranscriptionConfig&) { return source.stream(); };
}

}  // namespace orvelle::speech
