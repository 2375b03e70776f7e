#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct pa_stream;

namespace orvelle { class UserDefaults; }
namespace orvelle::speech {

class PulseContext;

// A short cue from the application's resources ("ListeningStart", "ListeningEnd"), played through the
// sound server at 0.6 volume. A missing or unreadable file leaves the cue silent after one error line.
class CueSound {
public:
    static inline const QString soundsEnabledKey = QStringLiteral("dictationSoundsEnabled");
    static constexpr double volume = 0.6;

    // `sink` names the output to play on; empty means the system's default output.
    CueSound(const QString& name, PulseContext& context, UserDefaults& defaults, const QString& sink = {});
    ~CueSound();
    CueSound(const CueSound&) = delete;
    CueSound& operator=(const CueSound&) = delete;

    // Absent: true; a Boolean: its value; anything else: true.
    static bool soundsEnabled(const UserDefaults& defaults);
    // From the beginning, also when still playing; nothing when sounds are off or the cue did not load.
    void play();
    bool isLoaded() const { return bool(pcm_); }

    struct Pcm {
        int sampleRate = 0;
        int channels = 0;
        QByteArray samples;  // 16-bit little-endian, interleaved
    };
    // The samples of a 16-bit PCM WAVE file; none, with the reason, for anything else.
    static std::optional<Pcm> readWave(const QByteArray& file, QString* why);

    // The playback now running, shared with it so that the cue and the playback may end in either order.
    // Touched only with the sound server's loop locked.
    struct Playing {
        void* playback = nullptr;
    };

private:
    void stopLocked();

    PulseContext& context_;
    UserDefaults& defaults_;
    QByteArray sink_;
    std::optional<Pcm> pcm_;
    std::shared_ptr<Playing> playing_;
};

}  // namespace orvelle::speech
