/*
 * Connects the controller's audio ports to the capture engine that records from the sound server.
 * The adapter passes readings and stops straight to its engine, while the two reconfigurations
 * that block run on the thread pool and answer through a queued call on the main thread. The audio
 * object makes the engines, answers questions about access and microphones, and plays the cues. It
 * holds the context, device reads, microphones and clock by reference, so they must outlive it.
 */
#include "dictation/PulseDictationAudio.h"

#include "platform/CrashReporter.h"
#include "speech/audio/CaptureEngine.h"
#include "speech/audio/CueSound.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/PulseContext.h"
#include "speech/audio/PulseRecorder.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace orvelle::dictation {

namespace {
// Runs blocking work on the pool and hands its result to `done` on the main thread.
void offMainThread(std::function<MaybeError()> work, Done<MaybeError> done) {
    // The lambda is mutable so that the callback can be moved on to the main thread. In a const
    // lambda the move would quietly become a copy.
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
        // Protection is set up per thread, so it has to happen on the pool thread itself and
        // before the work starts.
        platform::CrashReporter::protectThisThread();
        MaybeError result = work();
        // The application object is the context, so the callback runs on its thread and is not
        // tied to the adapter. It may therefore arrive after the adapter is gone, and callers must
        // allow for that.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
    });
}
// The sense turns round here: a result that holds true is a success and becomes an empty error,
// and only a failure yields text.
MaybeError errorOf(const speech::CaptureEngine::Result& r) {
    if (r) return std::nullopt;
    return r.error().description();
}
}  // namespace

void CaptureEngineAdapter::setDeviceChooser(std::function<std::optional<speech::AudioInputDevice>()> chooser) {
    engine_->setDeviceChooser(std::move(chooser));
}
void CaptureEngineAdapter::prepareInputNode() { engine_->prepareInputNode(); }
bool CaptureEngineAdapter::isRunning() const { return engine_->isRunning(); }
MaybeError CaptureEngineAdapter::startFailure() const {
    if (auto failure = engine_->startFailure()) return failure->description();
    return std::nullopt;
}
std::optional<double> CaptureEngineAdapter::bufferDuration() const { return engine_->bufferDuration(); }
std::optional<double> CaptureEngineAdapter::secondsSinceLastBuffer() const { return engine_->secondsSinceLastBuffer(); }
double CaptureEngineAdapter::normalizedLevel() const { return engine_->normalizedLevel(); }
int CaptureEngineAdapter::peakAmplitude() const { return engine_->peakAmplitude(); }
int CaptureEngineAdapter::conversionFailures() const { return engine_->conversionFailures(); }
bool CaptureEngineAdapter::hardwareRateChanged() const { return engine_->hardwareRateChanged(); }
std::int64_t CaptureEngineAdapter::emittedByteCount() const { return engine_->emittedByteCount(); }
std::int64_t CaptureEngineAdapter::emittedChunkCount() const { return engine_->emittedChunkCount(); }
void CaptureEngineAdapter::finishUtterance() { engine_->finishUtterance(speech::CaptureStopReason::stoppedByCaller()); }
void CaptureEngineAdapter::stop() { engine_->stop(speech::CaptureStopReason::stoppedByCaller()); }

void CaptureEngineAdapter::rebuildAfterDeviceChange(Done<MaybeError> done) {
    // The lambda holds its own share of the engine and not the adapter, so the engine lives until
    // the work is done even if the adapter is destroyed meanwhile.
    offMainThread([engine = engine_] { return errorOf(engine->rebuildAfterDeviceChange()); }, std::move(done));
}

void CaptureEngineAdapter::moveToDevice(const speech::AudioInputDevice& device, Done<MaybeError> done) {
    // The device is captured by copy, because the caller's reference may no longer be valid when
    // the pool gets to the work.
    offMainThread([engine = engine_, device] { return errorOf(engine->moveToDevice(device)); }, std::move(done));
}

PulseDictationAudio::PulseDictationAudio(speech::PulseContext& context, const speech::InputDeviceReads& reads,
                                         speech::Microphones& microphones, UserDefaults& defaults, Clock& clock)
    : context_(context), reads_(reads), microphones_(microphones), clock_(clock),
      startCue_(std::make_unique<speech::CueSound>(QStringLiteral("ListeningStart"), context, defaults)),
      endCue_(std::make_unique<speech::CueSound>(QStringLiteral("ListeningEnd"), context, defaults)) {}

// Defined here, where the cue type is complete. The header only declares it, and the owning
// pointers could not delete it there.
PulseDictationAudio::~PulseDictationAudio() = default;

MicrophoneAuthorisation PulseDictationAudio::authorisation() const {
    // A ready connection wins whatever was asked before, so access can go from denied to
    // authorised without a new request. If it is not ready, having asked is what separates denied
    // from not yet determined.
    if (context_.isReady()) return MicrophoneAuthorisation::authorised;
    return asked_ ? MicrophoneAuthorisation::denied : MicrophoneAuthorisation::notDetermined;
}

void PulseDictationAudio::requestAccess(Done<bool> done) {
    // Set before the answer goes out, so a callback that looks at the authorisation finds it
    // settled and not undetermined, which would invite another request.
    asked_ = true;
    // Readiness is read now and handed over later. The callback is queued even when the answer is
    // known, so it does not run inside this call.
    const bool ready = context_.isReady();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done = std::move(done), ready] { done(ready); },
                              Qt::QueuedConnection);
}

// A listed microphone is recorded even while the server's default is elsewhere; without one, the default
// must be an input (an output's monitor is not).
bool PulseDictationAudio::hasDefaultInput() const {
    return !microphones_.ranked().empty() || reads_.defaultInput().has_value();
}

std::shared_ptr<CaptureEnginePort> PulseDictationAudio::makeEngine() {
    // Every engine gets a recorder of its own, while the context, the device reads and the clock
    // are shared by all.
    auto engine = speech::CaptureEngine::create(std::make_shared<speech::PulseRecorder>(context_), reads_, clock_);
    return std::make_shared<CaptureEngineAdapter>(std::move(engine));
}

std::vector<speech::AudioInputDevice> PulseDictationAudio::ranked() const { return microphones_.ranked(); }
std::vector<speech::AudioInputDevice> PulseDictationAudio::listed() const { return microphones_.listed(); }
std::optional<Instant> PulseDictationAudio::microphonesChangedAt() const { return microphones_.lastChangedAt(); }
void PulseDictationAudio::setCapturing(bool capturing) { microphones_.setCapturing(capturing); }
void PulseDictationAudio::playStartCue() { startCue_->play(); }
void PulseDictationAudio::playEndCue() { endCue_->play(); }

}  // namespace orvelle::dictation
