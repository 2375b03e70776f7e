/*
 * Loads a WAVE resource once at construction and plays it through PulseAudio, with a new stream
 * for each play. Every stream has a heap record holding its samples and a share of the cue's
 * Playing slot, which points to the current playback. Stream callbacks write the samples, wait for
 * the drain and call finish, which frees the record of a connected stream; stopLocked only empties
 * the slot and asks the stream to end. Because the slot is shared, a record can safely outlive its
 * cue.
 */
#include "speech/audio/CueSound.h"

#include "core/UserDefaults.h"
#include "speech/audio/AudioLog.h"
#include "speech/audio/PulseContext.h"

#include <QFile>
#include <QtEndian>

#include <pulse/pulseaudio.h>

// Stands outside the namespace because Q_INIT_RESOURCE declares a global function and would not
// link from within one.
static void initSoundResources() { Q_INIT_RESOURCE(sounds); }

namespace orvelle::speech {

namespace {

// Writes the whole cue once the stream is ready, then drains it and lets it go.
struct Playback {
    // Shares the cue's bytes through Qt's reference count, so they stay valid when the cue goes
    // first.
    QByteArray samples;
    std::shared_ptr<CueSound::Playing> owner;  // the cue's current playback, cleared when this one ends
    pa_stream* stream = nullptr;
    bool cancelled = false;  // restarted or dropped before the stream was ready
};

void finish(pa_stream* stream, Playback* playback) {
    // After a restart the slot already points to the newer playback, which must stay registered.
    if (playback->owner->playback == playback) playback->owner->playback = nullptr;
    // The callback goes first: the disconnect changes the state again, and stateChanged would then
    // run on a freed record.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    delete playback;
}

void stateChanged(pa_stream* stream, void* userdata) {
    auto* playback = static_cast<Playback*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && playback->cancelled) {
        // The record is not freed here; the disconnect leads to a terminated state, which comes
        // back through the last branch.
        pa_stream_disconnect(stream);
    } else if (state == PA_STREAM_READY) {
        // With no free callback PulseAudio copies the samples during the call.
        pa_stream_write(stream, playback->samples.constData(), std::size_t(playback->samples.size()), nullptr, 0, PA_SEEK_RELATIVE);
        pa_operation* drain = pa_stream_drain(
            stream, [](pa_stream* s, int, void* p) { finish(s, static_cast<Playback*>(p)); }, playback);
        // Drops only this reference; the drain goes on and its callback still runs.
        if (drain) pa_operation_unref(drain);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        finish(stream, playback);
    }
}

}  // namespace

CueSound::CueSound(const QString& name, PulseContext& context, UserDefaults& defaults, const QString& sink)
    : context_(context), defaults_(defaults), sink_(sink.toUtf8()), playing_(std::make_shared<Playing>()) {
    initSoundResources();
    QFile file(QStringLiteral(":/orvelle/sounds/%1.wav").arg(name));
    if (!file.exists()) {
        ORV_LOG_ERROR(sound) << "cue missing from the bundle — " << name << ".wav";
        return;
    }
    QString why;
    if (!file.open(QIODevice::ReadOnly)) why = file.errorString();
    else if (auto pcm = readWave(file.readAll(), &why)) pcm_ = std::move(pcm);
    if (!pcm_) ORV_LOG_ERROR(sound) << "cue " << name << " could not be loaded — " << why;
}

CueSound::~CueSound() {
    // Without a loop there is nothing to lock, and PulseAudio forbids locking from the loop's own
    // thread. A playback still running then simply plays out, keeping the slot alive through its
    // own share.
    if (!context_.mainloop() || context_.inLoopThread()) return;
    PulseContext::Lock lock(context_);
    stopLocked();
}

std::optional<CueSound::Pcm> CueSound::readWave(const QByteArray& file, QString* why) {
    auto fail = [why](const char* text) {
        *why = QString::fromUtf8(text);
        return std::nullopt;
    };
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return fail("not a WAVE file");
    Pcm pcm;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        // A chunk may claim more than the file holds; only the bytes really present are used.
        const qsizetype available = std::min<qsizetype>(qsizetype(size), file.size() - body);
        if (id == "fmt ") {
            // The last field read, the bits per sample, occupies bytes 14 and 15.
            if (available < 16) return fail("the format chunk is too short");
            const auto* f = file.constData() + body;
            const quint16 encoding = qFromLittleEndian<quint16>(f);
            pcm.channels = qFromLittleEndian<quint16>(f + 2);
            pcm.sampleRate = int(qFromLittleEndian<quint32>(f + 4));
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (encoding != 1 || bits != 16 || pcm.channels < 1 || pcm.channels > 8 || pcm.sampleRate <= 0)
                return fail("only 16-bit PCM is played");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return fail("the samples come before their format");
            // Cuts off an incomplete last frame: 10 bytes of stereo, at 4 bytes a frame, become 8.
            pcm.samples = file.mid(body, available - available % (2 * pcm.channels));
            if (pcm.samples.isEmpty()) return fail("there are no samples");
            return pcm;
        }
        // Chunks are padded to even length: a body at 20 with size 5 puts the next chunk at 26.
        // Unknown chunks are skipped this way.
        at = body + qsizetype(size) + (size & 1);
    }
    return fail("there are no samples");
}

bool CueSound::soundsEnabled(const UserDefaults& defaults) {
    const auto value = defaults.object(soundsEnabledKey);
    if (!value) return true;
    if (value->typeId() == QMetaType::Bool) return value->toBool();
    // A text settings file keeps a Boolean as "true" or "false".
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString();
        // Only this exact spelling switches sounds off; "False" or "0" leaves them on.
        if (text == u"false") return false;
    }
    return true;
}

// The caller must hold the loop lock. The slot is emptied at once, not when the stream ends, so
// play can register a successor straight away.
void CueSound::stopLocked() {
    auto* playback = static_cast<Playback*>(playing_->playback);
    if (!playback) return;
    playing_->playback = nullptr;
    // A stream that is not ready yet cannot be disconnected: it stops as soon as it is. Either way its
    // playback record is freed by the state callback of the terminated stream.
    playback->cancelled = true;
    if (pa_stream_get_state(playback->stream) == PA_STREAM_READY) pa_stream_disconnect(playback->stream);
}

void CueSound::play() {
    if (!pcm_ || !soundsEnabled(defaults_) || !context_.isReady() || context_.inLoopThread()) return;
    PulseContext::Lock lock(context_);
    stopLocked();
    pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, std::uint32_t(pcm_->sampleRate), std::uint8_t(pcm_->channels)};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    pa_stream* stream = pa_stream_new_with_proplist(context_.context(), "Cue", &sampleFormat, nullptr, props);
    pa_proplist_free(props);
    if (!stream) return;
    auto* playback = new Playback{pcm_->samples, playing_, stream};
    // Set before connecting so that no state change is missed. The lock is held until the slot is
    // filled, which keeps the callbacks from running in between.
    pa_stream_set_state_callback(stream, stateChanged, playback);
    pa_cvolume level;
    // Converts the linear 0.6 to PulseAudio's own volume scale, which is not linear.
    pa_cvolume_set(&level, sampleFormat.channels, pa_sw_volume_from_linear(volume));
    // A short target latency, so that the cue starts as the user's action happens.
    pa_buffer_attr attr;
    // The largest unsigned value leaves the choice to the server.
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = std::uint32_t(-1);
    // 40 ms of 44100 Hz mono are 1764 frames, or 3528 bytes.
    attr.tlength = std::uint32_t(pa_usec_to_bytes(40 * PA_USEC_PER_MSEC, &sampleFormat));
    if (pa_stream_connect_playback(stream, sink_.isEmpty() ? nullptr : sink_.constData(), &attr, PA_STREAM_ADJUST_LATENCY,
                                   &level, nullptr) < 0) {
        // No callback will free the record of a stream that never connected, so it is released
        // here, and the slot stays empty.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        delete playback;
        return;
    }
    playing_->playback = playback;
}

}  // namespace orvelle::speech
