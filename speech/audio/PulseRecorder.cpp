/*
 * Records from the sound server and passes the audio on in buffers of equal size. attachTap
 * settles on a source, opens a corked record stream on it and waits until the stream is ready;
 * start then lets the audio flow, and stop corks it again without giving up the stream. Fragments
 * arrive in readCallback on the loop's thread, go through the tap and reach the handler on that
 * same thread. The main loop's lock guards the stream and the tap, mutex_ guards the chosen
 * device, and neither is taken while the other is held.
 */
#include "speech/audio/PulseRecorder.h"

#include "speech/audio/PulseContext.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvelle::speech {

// The server hands over fragments of whatever size it has; the tap hands on buffers of exactly 4096 frames,
// straight from the server's memory when a whole buffer is there, through a staging buffer otherwise.
struct PulseRecorder::Tap {
    TapHandler handler;
    std::uint32_t channels = 0;
    std::vector<float> staging;  // fewer than tapFrames frames, waiting for the rest

    // Takes interleaved samples. With one channel, 3000 frames are just staged; 6000 more then
    // fill the stage with 1096, hand on one staged buffer and one straight from the input, and
    // leave 808 staged. The handler must copy what it keeps, since both kinds of memory are reused
    // after it returns.
    void take(const float* samples, std::int64_t frames) {
        const std::size_t whole = std::size_t(tapFrames) * channels;
        if (!staging.empty()) {
            const std::size_t missing = whole - staging.size();
            const std::size_t now = std::min<std::size_t>(missing, std::size_t(frames) * channels);
            staging.insert(staging.end(), samples, samples + now);
            samples += now;
            frames -= std::int64_t(now / channels);
            // Going on from here would reach the assign at the end, which would replace the staged
            // samples with the empty rest of this fragment.
            if (staging.size() < whole) return;
            handler(TappedBuffer{staging.data(), tapFrames, channels});
            staging.clear();
        }
        while (frames >= tapFrames) {
            handler(TappedBuffer{samples, tapFrames, channels});
            samples += whole;
            frames -= tapFrames;
        }
        staging.assign(samples, samples + std::size_t(frames) * channels);
    }
};

namespace {

// A status of 0 means that the caller has no code of its own, so the connection's last error is
// used.
QString serverError(const PulseContext& context, int status) {
    return QString::fromUtf8(pa_strerror(status ? status : context.lastError()));
}

}  // namespace

// The context is kept by reference and is used again in the destructor, so it must outlive the
// recorder.
PulseRecorder::PulseRecorder(PulseContext& context) : context_(context) {}

PulseRecorder::~PulseRecorder() { detachTap(); }

std::optional<PulseSource> PulseRecorder::currentSource(int* status) const {
    std::optional<std::uint32_t> set;
    {
        // Held just for the copy: the server reads below may wait on the main loop, and mutex_
        // must not be held meanwhile.
        std::lock_guard lock(mutex_);
        set = device_;
    }
    if (set) {
        int why = 0;
        if (auto source = context_.source(*set, &why)) return source;
        // Only a source that is gone leads on to the default. Another failure, such as a lost
        // connection, says nothing about the device and is passed to the caller.
        if (why != PA_ERR_NOENTITY) {
            if (status) *status = why;
            return std::nullopt;
        }
        // Unplugged: the server's indexes are never given again, so the unit follows the default from now on,
        // and a microphone plugged in again (a new source) is recorded like any other.
    }
    return context_.defaultInputSource(status);
}

int PulseRecorder::currentDevice(std::uint32_t& id) const {
    int status = 0;
    auto source = currentSource(&status);
    // The server can have no default without reporting an error. That becomes PA_ERR_NOENTITY, so
    // a result of 0 guarantees that id was set.
    if (!source) return status ? status : PA_ERR_NOENTITY;
    id = source->index;
    return 0;
}

int PulseRecorder::setCurrentDevice(std::uint32_t id) {
    int status = 0;
    // The server is asked first, so an unknown index leaves the previous choice in place. A stream
    // that is already attached is not moved; the new device counts from the next attachTap.
    if (!context_.source(id, &status)) return status ? status : PA_ERR_NOENTITY;
    std::lock_guard lock(mutex_);
    device_ = id;
    return 0;
}

AudioFormat PulseRecorder::hardwareFormat() const {
    auto source = currentSource();
    if (!source) return {};
    return {double(source->sampleRate), source->channelCount};
}

AudioFormat PulseRecorder::clientFormat() const {
    if (!context_.inLoopThread() && context_.isReady()) {
        PulseContext::Lock lock(context_);
        // A ready stream delivers the format it was opened with, whatever the source's own rate
        // is; without one, the source's format is the best answer.
        if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            const pa_sample_spec* sampleFormat = pa_stream_get_sample_spec(stream_);
            return {double(sampleFormat->rate), sampleFormat->channels};
        }
    }
    return hardwareFormat();
}

// Runs on the loop's thread with the loop locked, so the tap cannot be freed during a call. It
// goes on until nothing is readable, as one call may find several fragments.
void PulseRecorder::readCallback(pa_stream* stream, std::size_t, void* userdata) {
    auto* tap = static_cast<Tap*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes mean an empty buffer, where there is nothing to drop. A hole has a length, so
        // it gets past this check.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // A hole (no data, only a length) carries no audio.
        if (data) tap->take(static_cast<const float*>(data), std::int64_t(bytes / (sizeof(float) * tap->channels)));
        // Gives the fragment's memory back, so the tap must be done with it by now. Holes are
        // dropped too, or the next peek would return the same one.
        pa_stream_drop(stream);
    }
}

std::expected<void, QString> PulseRecorder::attachTap(const AudioFormat& format, TapHandler handler) {
    if (!context_.isReady()) return std::unexpected(QStringLiteral("no connection to the sound server"));
    // Checked before the count is narrowed to 8 bits below, where 257 channels would turn into 1.
    if (!format.isUsable() || format.channelCount > PA_CHANNELS_MAX)
        return std::unexpected(QStringLiteral("the format cannot be recorded"));
    std::uint32_t device = 0;
    if (const int status = currentDevice(device); status != 0) return std::unexpected(serverError(context_, status));
    {
        // The stream never follows the default elsewhere, so from now on the unit is on this source, even
        // when it got here by following the server's default.
        std::lock_guard lock(mutex_);
        device_ = device;
    }

    PulseContext::Lock lock(context_);
    detachLocked();
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, std::uint32_t(std::lround(format.sampleRate)), std::uint8_t(format.channelCount)};
    pa_channel_map map;
    // The extending variant also makes a map for channel counts that have no standard layout.
    pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(context_.context(), "Dictation", &sampleFormat, &map);
    if (!stream_) return std::unexpected(serverError(context_, 0));
    // On the heap, because the read callback keeps this address for as long as the stream is
    // attached.
    tap_ = std::make_unique<Tap>(Tap{std::move(handler), sampleFormat.channels, {}});
    // Room for one whole buffer up front, so staging does not allocate on the loop's thread.
    tap_->staging.reserve(std::size_t(tapFrames) * sampleFormat.channels);
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* context) { static_cast<const PulseContext*>(context)->signal(); },
        const_cast<PulseContext*>(&context_));
    pa_stream_set_read_callback(stream_, &PulseRecorder::readCallback, tap_.get());

    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
    // In bytes: two channels give 4096 * 2 * 4 = 32768. The fields set to -1 are left to the
    // server.
    attr.fragsize = std::uint32_t(tapFrames * pa_frame_size(&sampleFormat));
    const QByteArray source = QByteArray::number(device);
    // Corked, so that no audio flows before start().
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, source.constData(), &attr, flags) < 0) {
        // Read before detaching, which calls the server library again and could replace the last
        // error.
        const QString why = serverError(context_, 0);
        detachLocked();
        return std::unexpected(why);
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) return {};
        if (!PA_STREAM_IS_GOOD(state)) break;
        // Releases the lock while waiting. Other callbacks signal the same loop, so a wake-up
        // proves nothing and the state is read again.
        pa_threaded_mainloop_wait(context_.mainloop());
    }
    const QString why = serverError(context_, 0);
    detachLocked();
    return std::unexpected(why);
}

// Needs the loop's lock. The callbacks go first and the tap last, so nothing can call into a tap
// that is already freed. Without a stream it does nothing, which lets the failure paths and
// attachTap call it freely.
void PulseRecorder::detachLocked() {
    if (!stream_) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    tap_.reset();
}

void PulseRecorder::detachTap() {
    if (!context_.mainloop() || context_.inLoopThread()) return;
    PulseContext::Lock lock(context_);
    detachLocked();
}

std::expected<void, QString> PulseRecorder::start() {
    if (!context_.isReady()) return std::unexpected(QStringLiteral("no connection to the sound server"));
    PulseContext::Lock lock(context_);
    if (!stream_) return {};
    if (pa_stream_get_state(stream_) != PA_STREAM_READY)
        return std::unexpected(QStringLiteral("the recording stream ended: ") + serverError(context_, 0));
    // Lives on this stack frame while the callback writes to it, so start() has to wait for the
    // operation. It carries the context because the callback gets a single pointer.
    struct Result {
        const PulseContext* context;
        bool success = false;
    } result{&context_};
    auto done = [](pa_stream*, int success, void* userdata) {
        auto* r = static_cast<Result*>(userdata);
        r->success = success != 0;
        r->context->signal();
    };
    if (!context_.wait(pa_stream_cork(stream_, 0, done, &result)) || !result.success)
        return std::unexpected(QStringLiteral("the recording stream would not start: ") + serverError(context_, 0));
    return {};
}

void PulseRecorder::stop() {
    if (!context_.mainloop() || context_.inLoopThread() || !context_.isReady()) return;
    PulseContext::Lock lock(context_);
    // Does not wait for the server's answer, so a buffer already on its way may still reach the
    // handler. Dropping the reference does not cancel the request.
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY)
        if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
}

}  // namespace orvelle::speech
