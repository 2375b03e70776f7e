/*
 * Stands in for the controller's ports with objects that answer from plain public fields and
 * record what they were asked. A test sets fields to choose an outcome, runs the controller, then
 * reads the counters and vectors. Many callbacks are answered before the call returns, while
 * others are kept so that the test decides when they finish. The audio and gateway fakes also keep
 * the engines and transcribers they make, and their accessors return the newest one.
 */
#pragma once

#include "dictation/DictationPorts.h"
#include "input/shortcut/DictationShortcut.h"

#include <QCoreApplication>

#include <algorithm>
#include <deque>

// Small in-memory neighbours for the controller's unit tests.
namespace orvelle::dictation::fakes {

struct FakeEngine : CaptureEnginePort {
    bool running = true;
    MaybeError startError;  // the start of the capture failed
    // The defaults describe a capture in good health: buffers of about 0.085 s, the last one 0.01
    // s ago. A test makes it stall by raising sinceBuffer or clearing it.
    std::optional<double> buffer = 4096.0 / 48000.0;
    std::optional<double> sinceBuffer = 0.01;
    double levelValue = 0;
    int peak = 1000;
    int refusals = 0;
    bool rateChanged = false;
    std::int64_t bytes = 32000, chunks = 10;
    int finishes = 0, stops = 0, rebuilds = 0;
    MaybeError rebuildError, moveError;
    // Lets one microphone refuse while others work. A uid listed here fails with its own error,
    // and any other uid gets moveError, which is empty by default and so means success.
    std::map<QString, QString> refusingUIDs;  // uid -> error
    std::vector<QString> moves;
    std::function<std::optional<speech::AudioInputDevice>()> chooser;

    void setDeviceChooser(std::function<std::optional<speech::AudioInputDevice>()> c) override { chooser = std::move(c); }
    void prepareInputNode() override {}
    bool isRunning() const override { return running; }
    MaybeError startFailure() const override { return startError; }
    std::optional<double> bufferDuration() const override { return buffer; }
    std::optional<double> secondsSinceLastBuffer() const override { return sinceBuffer; }
    double normalizedLevel() const override { return levelValue; }
    int peakAmplitude() const override { return peak; }
    int conversionFailures() const override { return refusals; }
    bool hardwareRateChanged() const override { return rateChanged; }
    std::int64_t emittedByteCount() const override { return bytes; }
    std::int64_t emittedChunkCount() const override { return chunks; }
    void finishUtterance() override { ++finishes; }
    // Stopping also clears the start error, so a stopped engine no longer reports an earlier
    // failure to start. The byte and chunk totals stay readable.
    void stop() override {
        ++stops;
        running = false;
        startError.reset();
    }
    // Answers before returning, so the caller's callback runs inside this call. The running flag
    // is left as it was, even when the rebuild reports an error.
    void rebuildAfterDeviceChange(Done<MaybeError> done) override {
        ++rebuilds;
        done(rebuildError);
    }
    void moveToDevice(const speech::AudioInputDevice& device, Done<MaybeError> done) override {
        // The attempt is recorded before the outcome is chosen, so moves also lists devices that
        // refused.
        moves.push_back(device.uid);
        auto it = refusingUIDs.find(device.uid);
        done(it != refusingUIDs.end() ? MaybeError(it->second) : moveError);
    }
};

struct FakeSession : GatewaySessionPort {
    // Counts the sessions that exist across the whole process, not per gateway. A test can check
    // that the controller let go of its session by seeing the count fall back to its earlier
    // value.
    static inline int live = 0;
    FakeSession() { ++live; }
    ~FakeSession() override { --live; }
    int starts = 0, stops = 0;
    std::vector<AsyncStream<SessionState>::Ptr> observers;
    SessionState current{SessionState::Kind::connecting, {}};
    void start() override { ++starts; }
    // Publishes the closed state before returning, so observers react while the caller is still
    // inside stop.
    void stop() override {
        ++stops;
        publish(SessionState::closed(speech::StreamCloseReason::requestedByCaller()));
    }
    AsyncStream<SessionState>::Ptr states() override {
        auto s = AsyncStream<SessionState>::create();
        // A new observer receives the current state at once, so subscribing late does not miss a
        // change already published.
        s->yield(current);
        observers.push_back(s);
        return s;
    }
    void publish(const SessionState& state) {
        // The state is stored before it is sent out, so later calls to states begin from the new
        // value.
        current = state;
        for (auto& o : observers) o->yield(state);
    }
    // Streams stay in the list after they end, so the size of observers would overcount. Only
    // those not yet terminated are counted.
    int liveObservers() const {
        int n = 0;
        for (auto& o : observers) n += o->isTerminated() ? 0 : 1;
        return n;
    }
};

struct FakeTranscriber : TranscriptionStreaming {
    TranscriptionConfig config;
    // Null until stream is called, and replaced by each further call. Tests put transcript events
    // in here as if they came from the service.
    TranscriptEventStream::Ptr events;
    TranscriptEventStream::Ptr stream(const TranscriptionConfig& c) override {
        config = c;
        events = TranscriptEventStream::create();
        return events;
    }
};

struct FakeGateway : GatewayPort {
    bool hasAddress = true;
    // Held weakly so that this fake does not keep a session alive. Otherwise the live count in
    // FakeSession would never fall when the controller drops one.
    std::vector<std::weak_ptr<FakeSession>> sessions;
    // Held strongly, unlike the sessions, so a test can still send events to a transcriber after
    // the controller has let it go.
    std::vector<std::shared_ptr<FakeTranscriber>> transcribers;
    std::vector<QString> textRequests;
    // When set, this receives the callback and decides the answer: it can reply with an error or
    // keep the callback to reply later.
    std::function<void(Done<std::variant<QString, TransportError>>)> answerText;

    std::shared_ptr<GatewaySessionPort> makeSession() override {
        // Without an address no session is made and none is recorded, which lets a test take the
        // controller down its path for a null session.
        if (!hasAddress) return nullptr;
        auto s = std::make_shared<FakeSession>();
        sessions.push_back(s);
        return s;
    }
    bool engineStarts = true;  // the transcriber's request for audio starts the capture
    std::shared_ptr<TranscriptionStreaming> makeTranscriber(std::shared_ptr<GatewaySessionPort>,
                                                            std::shared_ptr<CaptureEnginePort> engine) override {
        // The cast assumes an engine made by FakeAudio, and the reference needs a non-null
        // pointer. With engineStarts false, the engine keeps whatever running state the test gave
        // it.
        if (engineStarts) static_cast<FakeEngine&>(*engine).running = true;
        transcribers.push_back(std::make_shared<FakeTranscriber>());
        return transcribers.back();
    }
    void requestText(std::shared_ptr<GatewaySessionPort>, const QString& text, const QString&,
                     const QMap<QString, QString>&, const std::optional<QString>& app, Duration,
                     Done<std::variant<QString, TransportError>> done) override {
        // Text and application are joined in one string for easy comparison: "hello" for "Editor"
        // is stored as "hello|Editor", and without an application as "hello|-".
        textRequests.push_back(text + QStringLiteral("|") + app.value_or(QStringLiteral("-")));
        if (answerText) answerText(std::move(done));
        else done(QStringLiteral("translated"));
    }
    // Null when no session was made, and also when the latest one has already been destroyed.
    std::shared_ptr<FakeSession> lastSession() const { return sessions.empty() ? nullptr : sessions.back().lock(); }
    // Needs at least one transcriber, so a dictation must have got that far before a test calls
    // this.
    FakeTranscriber& transcriber() { return *transcribers.back(); }
};

struct FakeAudio : AudioSystemPort {
    MicrophoneAuthorisation auth = MicrophoneAuthorisation::authorised;
    // The permission request stays open until a test calls this with true or false, which makes
    // the wait for the user's answer observable.
    Done<bool> pendingRequest;
    bool defaultInput = true;
    std::vector<std::shared_ptr<FakeEngine>> engines;
    std::vector<speech::AudioInputDevice> rankedDevices, listedDevices;
    std::optional<Instant> changedAt;
    bool capturing = false;
    int startCues = 0, endCues = 0;

    MicrophoneAuthorisation authorisation() const override { return auth; }
    void requestAccess(Done<bool> done) override { pendingRequest = std::move(done); }
    bool hasDefaultInput() const override { return defaultInput; }
    std::shared_ptr<CaptureEnginePort> makeEngine() override {
        engines.push_back(std::make_shared<FakeEngine>());
        return engines.back();
    }
    std::vector<speech::AudioInputDevice> ranked() const override { return rankedDevices; }
    // A test that sets only rankedDevices gets the same devices from both calls. Fill
    // listedDevices only when the two lists must differ.
    std::vector<speech::AudioInputDevice> listed() const override { return listedDevices.empty() ? rankedDevices : listedDevices; }
    std::optional<Instant> microphonesChangedAt() const override { return changedAt; }
    void setCapturing(bool c) override { capturing = c; }
    void playStartCue() override { ++startCues; }
    void playEndCue() override { ++endCues; }
    // The engine of the latest capture. It must not be called before makeEngine has run.
    FakeEngine& engine() { return *engines.back(); }
};

struct FakeDesktop : DesktopPort {
    FieldProbe probe;
    bool typingWorks = true;
    qsizetype typingStopsAfter = 0;  // UTF-16 units typed before a failure
    bool trusted = true;
    std::vector<QString> typed;
    std::optional<QString> clipboard;
    std::optional<QString> selected;
    bool onlineEditor = false;
    std::optional<QString> highlight;
    // Scripted results for replaceTrailing, used up from the front, one per call. When the queue
    // is empty, a replacement succeeds.
    std::deque<TrailingReplaceOutcome> outcomes;
    std::vector<std::pair<QString, QString>> replacements;
    std::optional<QString> appName = QStringLiteral("Editor");
    std::optional<qint64> pid = 4242;
    QStringList windowClass;  // WM_CLASS of the front window
    bool terminal = false;    // the front application is a terminal
    std::function<void(CaretEvent, std::optional<qint64>)> caretHandler;
    int caretStarts = 0;

    void probeTextField(Done<FieldProbe> done) override { done(probe); }
    // Reports how much was typed as well as whether it worked. With typingWorks false and
    // typingStopsAfter at 3, "hello" records "hel" and answers 3 units and false. A limit longer
    // than the text is cut to the text's length, and a limit of 0 records nothing.
    void insertText(const QString& text, Done<TypingOutcome> done) override {
        if (typingWorks) {
            typed.push_back(text);
            return done({text.size(), true});
        }
        const qsizetype units = std::min(typingStopsAfter, text.size());
        if (units) typed.push_back(text.left(units));
        done({units, false});
    }
    bool isTrusted() const override { return trusted; }
    std::optional<QString> readSelectedText() override { return selected; }
    bool isFocusedInOnlineEditor() override { return onlineEditor; }
    void readHighlightByCopying(Done<std::optional<QString>> done) override { done(highlight); }
    void replaceTrailing(const QString& old, const QString& replacement, std::optional<qint64>,
                         Done<TrailingReplaceOutcome> done) override {
        // Recorded whatever the outcome, so a failed replacement also shows up here.
        replacements.emplace_back(old, replacement);
        TrailingReplaceOutcome outcome = TrailingReplaceOutcomes::Replaced{true, replacement};
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        done(outcome);
    }
    void setClipboardText(const QString& text) override { clipboard = text; }
    std::optional<QString> frontmostName() const override { return appName; }
    std::optional<qint64> frontmostPid() const override { return pid; }
    QStringList frontmostWindowClass() const override { return windowClass; }
    bool frontmostIsTerminal() const override { return terminal; }
    void startCaretWatch(std::function<void(CaretEvent, std::optional<qint64>)> handler) override {
        ++caretStarts;
        // Kept so that a test can call it to play a caret event. It is empty before the watch
        // starts and after it stops, so check it before calling.
        caretHandler = std::move(handler);
    }
    void stopCaretWatch() override { caretHandler = nullptr; }
    // Differs from the default front pid of 4242, so the front window belongs to another process
    // unless a test sets pid to 1.
    qint64 ownPid() const override { return 1; }
};

struct FakeHistory : HistoryPort {
    std::vector<HistoryRecord> saved;
    std::vector<QUuid> removed;
    MaybeError saveError;
    bool holdSaves = false;
    std::vector<Done<MaybeError>> held;
    void save(const HistoryRecord& record, Done<MaybeError> done) override {
        // With an error set, nothing is stored. Otherwise the record is stored at once, even when
        // holdSaves delays the answer.
        if (!saveError) saved.push_back(record);
        // The error is copied now, so changing saveError later does not alter a held answer. The
        // argument passed when releasing it is ignored.
        if (holdSaves) held.push_back([done, e = saveError](MaybeError) { done(e); });
        else done(saveError);
    }
    void remove(const QUuid& id, Done<MaybeError> done) override {
        removed.push_back(id);
        done(std::nullopt);
    }
};

struct FakeApp : AppStatePort {
    std::optional<QString> user = QStringLiteral("user-1");
    bool offline = false;
    int rechecks = 0;
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    bool network = true;
    bool blocking = false;
    QString refusal = QStringLiteral("Orvelle is downloading a required update.");
    QStringList languages{QStringLiteral("en")};
    QMap<QString, QString> styles{{QStringLiteral("en"), QStringLiteral("casual")}};
    std::vector<QString> offers;
    std::optional<QString> live;
    std::optional<QString> landed;
    bool translationOn = false;
    std::vector<TelemetryEvent> events;
    bool tutorialDictation = false, tutorialOptimisation = false;

    std::optional<QString> signedInUserID() const override { return user; }
    bool isOffline() const override { return offline; }
    void recheckIfOffline() override { ++rechecks; }
    // Every user id gets the same store, so this fake does not show whether histories are kept
    // apart by user.
    std::shared_ptr<HistoryPort> historyStore(const QString&) override { return history; }
    bool networkAvailable() const override { return network; }
    bool updateIsBlocking() const override { return blocking; }
    QString updateRefusalText() const override { return refusal; }
    QString shortcutSpokenName() const override { return input::DictationShortcuts::spokenName(input::DictationShortcut::fn); }
    std::pair<QStringList, QMap<QString, QString>> languagesForDictation() const override { return {languages, styles}; }
    void offerLanguage(const QString& code) override { offers.push_back(code); }
    // An optimisation clears any live target, even with translation on. A dictation gets French
    // when translationOn is set and no target otherwise.
    void targetForDictation(bool isOptimise) override {
        if (!isOptimise && translationOn) live = QStringLiteral("fr");
        else live.reset();
    }
    std::optional<QString> liveTranslation() const override { return live; }
    void clearLiveTranslation() override { live.reset(); }
    // Moves the live target to the landed one. With no live target, this also clears what had
    // landed before.
    void landLiveTranslation() override {
        landed = live;
        live.reset();
    }
    void clearLandedTranslation() override { landed.reset(); }
    void track(const TelemetryEvent& event) override { events.push_back(event); }
    void markTutorialDictationCompleted() override { tutorialDictation = true; }
    void markTutorialOptimisationCompleted() override { tutorialOptimisation = true; }

    // Picks the payloads of one type in the order they were tracked. The result holds copies and
    // is empty when there were none.
    template <typename E>
    std::vector<E> eventsOf() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (const auto* p = std::get_if<E>(&e.payload())) out.push_back(*p);
        return out;
    }
};

// Several passes give work queued by one handler its turn too. Nothing here waits, so a real timer
// that is not yet due does not fire.
inline void pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace orvelle::dictation::fakes
