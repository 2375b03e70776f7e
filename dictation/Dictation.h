#pragma once

#include "dictation/DictationPhase.h"
#include "dictation/DictationPorts.h"
#include "dictation/TaskToken.h"
#include "speech/audio/DeadAir.h"
#include "speech/audio/SilenceWatch.h"
#include "speech/audio/WakeCheck.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::dictation {
}

namespace orvelle::dictation {

// The one dictation controller: carries an utterance from the shortcut press to text in the focused
// application. Lives on the main thread; every observed field has a change signal that fires only when
// the stored value really changes.
class Dictation : public QObject {
    Q_OBJECT
public:
    struct Ports {
        std::shared_ptr<AudioSystemPort> audio;
        std::shared_ptr<GatewayPort> gateway;
        std::shared_ptr<DesktopPort> desktop;
        std::shared_ptr<AppStatePort> app;
    };

    // The history write of an optimisation, kept so that Undo can remove the row again.
    struct HistoryWrite {
        QUuid id;
        std::shared_ptr<HistoryPort> store;
        std::shared_ptr<std::optional<bool>> written;  // set once the save has finished
        std::shared_ptr<std::vector<std::function<void(bool)>>> waiters;
    };
    struct OptimisationReport {
        std::optional<QUuid> dictationID;
        InputSource input = InputSource::dictation;
        std::optional<QString> application;
    };

    Dictation(Ports ports, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~Dictation() override;

    // Operations (main thread).
    void prewarm();
    void begin();
    void beginFromClick();
    void endUtterance(std::optional<double> heldFor);
    void lockHandsFree();
    void discard();
    void shutdown();
    bool optimiseSelection();
    bool beginOptimise(std::optional<QString> selection);
    bool undoRewrite();
    // Translates selected text without audio; answers the text or the transport error.
    QCoro::Task<std::variant<QString, TransportError>> translateText(QString text, QString target,
                                                                     QMap<QString, QString> styles);
    void requestMicrophoneAccess(Done<bool> done);

    // Callbacks the shell assigns.
    std::function<void()> onCaptureBegan;
    std::function<void()> onFailure;
    std::function<void()> onDictationEnded;
    std::function<void(const QString&)> onTextLanded;
    // The text went to the clipboard; `intoTerminal`: the front application is a terminal, which pastes
    // with other keys.
    std::function<void(bool intoTerminal)> onCopiedToClipboard;

    // Observed state.
    const DictationPhase& phase() const { return phase_; }
    void setPhase(DictationPhase phase);  // the strip returns a failure to idle
    std::optional<QDateTime> lastDictationEnded() const { return lastDictationEnded_; }
    bool isAnswerSlow() const { return isAnswerSlow_; }
    bool isDelivering() const { return isDelivering_; }
    const QStringList& transcripts() const { return transcripts_; }
    void setTranscripts(QStringList v);
    qint64 discardCount() const { return discardCount_; }
    bool insertsIntoFocusedApp() const { return insertsIntoFocusedApp_; }
    const std::optional<QString>& lessonText() const { return lessonText_; }
    void setLessonText(std::optional<QString> v);
    const QString& preview() const { return preview_; }
    void setPreview(const QString& v);
    qint64 byteCount() const { return byteCount_; }
    double level() const { return level_; }
    bool utteranceWasSilent() const { return utteranceWasSilent_; }
    const std::optional<speech::AudioInputDevice>& capturingOn() const { return capturingOn_; }
    UtteranceMode mode() const { return mode_; }
    const std::optional<QString>& selection() const { return selection_; }
    bool isClickStarted() const { return isClickStarted_; }
    const std::optional<QString>& rewritten() const { return rewritten_; }
    void setRewritten(std::optional<QString> v);
    const std::optional<QString>& replacedText() const { return replacedText_; }
    const std::optional<QString>& insertedRewrite() const { return insertedRewrite_; }
    const std::optional<QString>& textAtCaret() const { return textAtCaret_; }
    const std::optional<QString>& noticeAfterDelivery() const { return noticeAfterDelivery_; }
    std::optional<QUuid> currentDictationID() const { return currentDictationID_; }
    std::optional<QUuid> rewriteDictationID() const { return rewriteDictationID_; }
    InputSource rewriteInput() const { return rewriteInput_; }
    const QSet<QString>& triedDevices() const { return triedDevices_; }
    qint64 revivals() const { return revivals_; }
    bool hasSession() const { return session_ != nullptr; }
    bool hasEngine() const { return engine_ != nullptr; }
    bool isMonitoring() const { return levelTask_.has_value(); }
    const speech::SilenceWatch& silence() const { return silence_; }
    const speech::WakeCheck& wake() const { return wake_; }
    const speech::DeadAir& deadAir() const { return deadAir_; }

    // Derived, read by the strip.
    bool canUndoRewrite() const;
    bool hasTextToShow() const;

signals:
    void phaseChanged();
    void lastDictationEndedChanged();
    void isAnswerSlowChanged();
    void isDeliveringChanged();
    void transcriptsChanged();
    void discardCountChanged();
    void lessonTextChanged();
    void previewChanged();
    void levelChanged();
    void isClickStartedChanged();
    void rewrittenChanged();
    void textAtCaretChanged();
    void noticeAfterDeliveryChanged();
    void sessionChanged();
    void canUndoRewriteChanged();
    void hasTextToShowChanged();

private:
    // Shown when a dictation needs the network and there is none.
    static inline const QString offlineSentence = QStringLiteral("You're offline. Connect to the internet to dictate.");
    // Derived state and the published values.
    bool onboardingComplete() const;
    bool insertsNow() const { return insertsIntoFocusedApp_ && onboardingComplete(); }
    TelemetryContext context() const;
    bool soundsEnabled() const;
    double roundedTenths(double seconds) const;
    double secondsSince(const std::optional<Instant>& from, const std::optional<Instant>& to) const;
    void refreshDerived();
    void setTextAtCaret(std::optional<QString> v);
    void setReplacedText(std::optional<QString> v);
    void setInsertedRewrite(std::optional<QString> v);
    void setIsDelivering(bool v);
    void setIsAnswerSlow(bool v);
    void setLevel(double v);
    void setIsClickStarted(bool v);
    void setNoticeAfterDelivery(std::optional<QString> v);
    void setLastDictationEnded(QDateTime v);
    // Shows a late outcome only while no new utterance runs; otherwise it waits as the notice after delivery.
    void showLateFailure(const QString& text);
    std::optional<QString> frontmostNameForTarget() const;

    // Starting: the required-update refusal and the start once the microphone may be used.
    void refuseForRequiredUpdate();
    void beginAfterPermission();
    // The steps of begin(): the refusals, the microphone's permission, the device, the listening phase, the
    // capture's watchers and the stream's configuration.
    bool mayBegin();
    bool microphoneReady();
    void chooseCaptureDevice();
    void enterListening();
    void armCaptureWatch();
    TranscriptionConfig transcriptionConfig() const;
    // Capture: starting and stopping the engine, and watching the caret meanwhile.
    void abandonCapture();
    void dropSession();
    QCoro::Task<> waitForEngineStart(std::shared_ptr<CaptureEnginePort> engine);
    QCoro::Task<> finishCapture();
    // Steps of watching the capture: the microphone not open yet, the first sound, silence, a vanished device.
    bool checkMicrophoneOpening(Instant now);
    // The utterance cannot get audio: says so at once and lets go of the capture.
    void microphoneNotOpened(const QString& why);
    void logStartupTime();
    void giveUpOnSilence();
    void logDeviceGone();
    QCoro::Task<> releaseAbandoned(std::shared_ptr<CaptureEnginePort> engine);
    void startCaretWatch();
    void stopCaretWatch();
    void cursorMayHaveMoved(const QString& reason);
    // Failure and the end of an utterance.
    void reportFailure(QString message, std::optional<DictationErrorCode> code);
    void cancelSlowAnswer();
    void resetUtterance();
    void teardownCapture(bool cancelStream);
    void stopSession(std::shared_ptr<GatewaySessionPort> session);
    // The gateway session.
    void makeGatewaySession();
    void handleSessionState(const SessionState& state);
    // The transcript stream and the final transcript.
    void startStream(std::shared_ptr<TranscriptionStreaming> transcriber, TranscriptionConfig config);
    void cancelStreamTask();
    void handleTranscriptEvent(quint64 utterance, const TranscriptEvent& event);
    void transcriptStreamEnded(quint64 utterance);
    void handleFinal(const FinalTranscript& final);
    void completionTail();
    void release();
    void handleTransportError(const TransportError& error);
    // Delivering the text: typing, the clipboard, history and the answer timers.
    void deliver(const QString& text);
    QCoro::Task<> insertionTask(QString wrapped);
    // The clipboard gets the text after its first `typedUnits`, which are already in place.
    void copyToClipboard(const QString& text, qsizetype typedUnits, const QString& reason);
    QCoro::Task<> typeFinalText(QString text);
    QCoro::Task<TypingOutcome> typeText(QString text);
    void recordCompletion(const QString& text, Delivery delivery);
    void writeDictationHistory(const QString& text, const FinalTranscript& final, std::optional<QString> application);
    void recordOptimisation(const QString& rewrite, RewriteDelivery delivery, const OptimisationReport& report);
    HistoryWrite saveHistoryRecord(std::shared_ptr<HistoryPort> store, const HistoryRecord& record);
    HistoryRecord newRecord(const QString& userID, HistoryRecord::Kind kind, const QString& response,
                            std::optional<QString> application) const;
    void startAnswerWatchdog();
    void startSlowAnswerTimer();
    // Rewrites: placing one over the selection and undoing it.
    QCoro::Task<> placeRewrite(QString rewrite, std::optional<QString> overwrites, QString original,
                               OptimisationReport report);
    QCoro::Task<> typeRewriteOverSelection(QString rewrite, OptimisationReport report);
    void rewriteNotPlaced(const QString& text, const QString& reason, std::optional<QUuid> dictationID);
    QCoro::Task<> undoReplacement(QString inserted, QString original, std::optional<qint64> pid);
    void finishUndo();
    void removeOptimisedRow(HistoryWrite write);
    QCoro::Task<TrailingReplaceOutcome> runTrailingReplace(QString old, QString replacement, std::optional<qint64> pid);
    // Watching the microphone while it captures.
    QCoro::Task<> monitorCapture(TaskToken token);
    void rearmSameMicrophone();
    double wakeDeadlineFor(const std::optional<speech::AudioInputDevice>& device) const;
    double deadAirGraceFor(const std::optional<speech::AudioInputDevice>& device) const;
    // Moving to another microphone when the one in use goes silent or away.
    bool isCapturingDeviceGone() const;
    QCoro::Task<bool> stepOverSilentMicrophone();
    QCoro::Task<> moveMicrophoneMidUtterance();
    QCoro::Task<MaybeError> moveEngine(std::shared_ptr<CaptureEnginePort> engine, speech::AudioInputDevice device);
    QCoro::Task<MaybeError> rebuildEngine(std::shared_ptr<CaptureEnginePort> engine);

    Ports ports_;
    UserDefaults& defaults_;
    Clock& clock_;

    DictationPhase phase_;
    std::optional<QDateTime> lastDictationEnded_;
    TimerHandle answerWatchdog_;
    TimerHandle slowAnswerTimer_;
    bool isAnswerSlow_ = false;
    bool isDelivering_ = false;
    int deliveries_ = 0;  // running insertion, placement and undo tasks
    std::optional<Instant> speechStartedAt_;
    std::optional<Instant> speechEndedAt_;
    std::optional<QUuid> currentDictationID_;
    std::optional<QUuid> textAtCaretDictationID_;
    std::optional<QUuid> lastTranscriptDictationID_;
    std::optional<QUuid> rewriteDictationID_;
    InputSource rewriteInput_ = InputSource::dictation;
    std::optional<QUuid> undoableDictationID_;
    std::optional<QString> noticeAfterDelivery_;
    QStringList transcripts_;
    qint64 discardCount_ = 0;
    bool insertsIntoFocusedApp_ = true;
    std::optional<QString> lessonText_;
    QString preview_;
    qint64 byteCount_ = 0;
    double level_ = 0;
    bool utteranceWasSilent_ = false;
    std::optional<speech::AudioInputDevice> capturingOn_;
    speech::SilenceWatch silence_;
    speech::DeadAir deadAir_;
    speech::WakeCheck wake_;
    QSet<QString> triedDevices_;
    bool loggedStartupTime_ = false;
    bool loggedDeviceGone_ = false;
    bool rebuiltForFormat_ = false;
    qint64 revivals_ = 0;
    std::optional<Instant> captureOpenedAt_;
    std::optional<Instant> lastDeviceChangeAt_;  // absent: never
    std::shared_ptr<CaptureEnginePort> engine_;
    std::shared_ptr<GatewaySessionPort> session_;
    // The stream task: its events stream and the utterance it belongs to.
    TranscriptEventStream::Ptr streamTask_;
    quint64 streamUtterance_ = 0;
    quint64 utteranceSerial_ = 0;
    AsyncStream<SessionState>::Ptr stateTask_;
    UtteranceMode mode_ = UtteranceMode::dictate;
    std::optional<QString> selection_;
    bool isClickStarted_ = false;
    std::optional<QString> replacedText_;
    std::optional<QString> rewritten_;
    std::optional<QString> rewriteOverwrites_;
    std::optional<QString> insertedRewrite_;
    std::optional<HistoryWrite> optimisedRow_;
    std::optional<QString> textAtCaret_;
    std::optional<qint64> textAtCaretApp_;
    bool caretWatching_ = false;
    std::optional<TaskToken> levelTask_;
    bool permissionPending_ = false;
    bool lastCanUndo_ = false;
    bool lastHasText_ = false;
};

}  // namespace orvelle::dictation
