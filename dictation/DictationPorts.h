#pragma once

#include "core/Clock.h"
#include "core/TelemetryEvent.h"
#include "core/TrailingReplace.h"
#include "core/TranscriptionTypes.h"
#include "core/TypingOutcome.h"
#include "speech/audio/AudioInputDevice.h"
#include "speech/gateway/StreamCloseReason.h"
#include "storage/HistoryRecord.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The dictation controller's view of its neighbours. Each is a small interface so that the controller
// can be driven by fakes in tests and by thin adapters over the real parts in the application.
namespace orvelle::dictation {
using storage::HistoryRecord;

// Done callbacks below are called once, on the main thread, either before the call returns or later.
template <typename T>
using Done = std::function<void(T)>;
using MaybeError = std::optional<QString>;  // absent: it worked; else the error's description

// The microphone capture engine of one controller.
class CaptureEnginePort {
public:
    virtual ~CaptureEnginePort() = default;
    virtual void setDeviceChooser(std::function<std::optional<speech::AudioInputDevice>()> chooser) = 0;
    virtual void prepareInputNode() = 0;
    virtual bool isRunning() const = 0;
    // Why this utterance's capture could not start (it will get no audio); none while it may still start.
    virtual MaybeError startFailure() const = 0;
    virtual std::optional<double> bufferDuration() const = 0;
    virtual std::optional<double> secondsSinceLastBuffer() const = 0;
    virtual double normalizedLevel() const = 0;
    virtual int peakAmplitude() const = 0;
    virtual int conversionFailures() const = 0;
    virtual bool hardwareRateChanged() const = 0;
    virtual std::int64_t emittedByteCount() const = 0;
    virtual std::int64_t emittedChunkCount() const = 0;
    virtual void finishUtterance() = 0;
    virtual void stop() = 0;
    // Blocking reconfigurations: the adapter runs them off the main thread and reports back on it.
    virtual void rebuildAfterDeviceChange(Done<MaybeError> done) = 0;
    virtual void moveToDevice(const speech::AudioInputDevice& device, Done<MaybeError> done) = 0;
};

// One connection state of a gateway session.
struct SessionState {
    enum class Kind { connected, reconnecting, closed, idle, connecting };
    Kind kind = Kind::idle;
    speech::StreamCloseReason reason;  // closed
    friend bool operator==(const SessionState&, const SessionState&) = default;
    static SessionState closed(speech::StreamCloseReason r) { return {Kind::closed, std::move(r)}; }
};
QString describe(const SessionState& state);
QString describe(const speech::StreamCloseReason& reason);
QString describe(const TransportError& error);

class GatewaySessionPort {
public:
    virtual ~GatewaySessionPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // First the current state, then every change.
    virtual AsyncStream<SessionState>::Ptr states() = 0;
};

// Makes sessions and the per-utterance transcribers on them.
class GatewayPort {
public:
    virtual ~GatewayPort() = default;
    // None when no gateway address can be formed.
    virtual std::shared_ptr<GatewaySessionPort> makeSession() = 0;
    // A transcriber for one utterance over the session, reading audio from the engine in 3200-byte chunks.
    virtual std::shared_ptr<TranscriptionStreaming> makeTranscriber(std::shared_ptr<GatewaySessionPort> session,
                                                                    std::shared_ptr<CaptureEnginePort> engine) = 0;
    // One text-only request (no audio).
    virtual void requestText(std::shared_ptr<GatewaySessionPort> session, const QString& text, const QString& target,
                             const QMap<QString, QString>& styles, const std::optional<QString>& application,
                             Duration timeout, Done<std::variant<QString, TransportError>> done) = 0;
};

enum class MicrophoneAuthorisation { notDetermined, denied, authorised };

// Audio hardware and permission.
class AudioSystemPort {
public:
    virtual ~AudioSystemPort() = default;
    virtual MicrophoneAuthorisation authorisation() const = 0;
    virtual void requestAccess(Done<bool> done) = 0;
    virtual bool hasDefaultInput() const = 0;
    virtual std::shared_ptr<CaptureEnginePort> makeEngine() = 0;
    virtual std::vector<speech::AudioInputDevice> ranked() const = 0;
    virtual std::vector<speech::AudioInputDevice> listed() const = 0;
    virtual std::optional<Instant> microphonesChangedAt() const = 0;
    virtual void setCapturing(bool capturing) = 0;
    virtual void playStartCue() = 0;
    virtual void playEndCue() = 0;
};

struct FieldProbe {
    enum class Kind { noField, cannotTell, field };
    Kind kind = Kind::field;
    QString reason;
};

enum class CaretEvent { ownProcess, copyChord, otherKey, click, activated };

// The focused application: probing, typing, selections, clipboard and the caret watch.
class DesktopPort {
public:
    virtual ~DesktopPort() = default;
    virtual void probeTextField(Done<FieldProbe> done) = 0;
    // Types the text as synthetic key events; incomplete when they could not all be posted, with how much
    // of the text was typed before the stop (nothing after it is typed).
    virtual void insertText(const QString& text, Done<TypingOutcome> done) = 0;
    virtual bool isTrusted() const = 0;
    virtual std::optional<QString> readSelectedText() = 0;
    virtual bool isFocusedInOnlineEditor() = 0;
    virtual void readHighlightByCopying(Done<std::optional<QString>> done) = 0;
    // Replaces `old` just before the caret of that process's focused field by `replacement` (the trailing
    // replacement with confirm 1 s, settle 0.3 s, poll 0.04 s).
    virtual void replaceTrailing(const QString& old, const QString& replacement, std::optional<qint64> pid,
                                 Done<TrailingReplaceOutcome> done) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual std::optional<QString> frontmostName() const = 0;
    virtual std::optional<qint64> frontmostPid() const = 0;
    // The front window's WM_CLASS, instance then class; empty when it has none.
    virtual QStringList frontmostWindowClass() const = 0;
    // The front application is a terminal (it pastes with other keys).
    virtual bool frontmostIsTerminal() const = 0;
    // Key presses, clicks and application switches that may move the caret; the handler gets the event
    // kind and, for an activation, the process id. Key content is never reported.
    virtual void startCaretWatch(std::function<void(CaretEvent, std::optional<qint64>)> handler) = 0;
    virtual void stopCaretWatch() = 0;
    virtual qint64 ownPid() const = 0;
};

// The signed-in user's history file.
class HistoryPort {
public:
    virtual ~HistoryPort() = default;
    virtual void save(const HistoryRecord& record, Done<MaybeError> done) = 0;
    virtual void remove(const QUuid& id, Done<MaybeError> done) = 0;
};

// Identity, network, updates, languages, translation, telemetry: the application's shared state.
class AppStatePort {
public:
    virtual ~AppStatePort() = default;
    virtual std::optional<QString> signedInUserID() const = 0;
    virtual bool isOffline() const = 0;
    virtual void recheckIfOffline() = 0;
    virtual std::shared_ptr<HistoryPort> historyStore(const QString& userID) = 0;
    virtual bool networkAvailable() const = 0;
    virtual bool updateIsBlocking() const = 0;
    // What a refused start says while a required update waits (it depends on the update's stage).
    virtual QString updateRefusalText() const = 0;
    virtual QString shortcutSpokenName() const = 0;
    // Spoken languages and their styles for the start of a dictation.
    virtual std::pair<QStringList, QMap<QString, QString>> languagesForDictation() const = 0;
    virtual void offerLanguage(const QString& code) = 0;
    // Translation: fix the target for the utterance; the live target; landing or falling back.
    virtual void targetForDictation(bool isOptimise) = 0;
    virtual std::optional<QString> liveTranslation() const = 0;
    virtual void clearLiveTranslation() = 0;
    virtual void landLiveTranslation() = 0;  // landed = live, live absent
    virtual void clearLandedTranslation() = 0;
    virtual void track(const TelemetryEvent& event) = 0;
    virtual void markTutorialDictationCompleted() = 0;
    virtual void markTutorialOptimisationCompleted() = 0;
};

}  // namespace orvelle::dictation
