/*
 * Carries spoken utterances and one-off text translations over a shared gateway session, and turns
 * the server's frames into transcripts or typed errors. stream() builds an Utterance and posts
 * run() to the session's executor. run() starts the capture, waits for a connection, sends the
 * start through begin() and reads frames until an answer or an error ends it. begin() spawns
 * pump(), which drains the buffer, and ending(), which tells the server how the audio ended once
 * two latches are set. After that first post, the utterance's state is touched on the session's
 * thread. requestText() has no audio and races the answer against a timer.
 */
#include "speech/gateway/GatewayStreamTranscriber.h"

#include "core/WireFormat.h"
#include "speech/gateway/GatewayLog.h"
#include "speech/gateway/UtteranceBuffer.h"

#include <QMetaObject>
#include <QUuid>

#include <cmath>

namespace orvelle::speech {

using namespace gateway;
using SessionState = GatewayStreamSession::State;

namespace {

// How waiting for the session ended.
struct ConnectionWait {
    // A default-built wait is a timeout. watchStates() returns exactly that when the state queue
    // ends, so a session that went away reads as timedOut.
    enum class Kind { connected, closed, timedOut };
    Kind kind = Kind::timedOut;
    StreamCloseReason reason;

    QString text() const {
        switch (kind) {
        case Kind::connected: return QStringLiteral("connected");
        case Kind::timedOut: return QStringLiteral("timedOut");
        case Kind::closed: break;
        }
        // Only a closed wait has a meaningful reason; a refused upgrade renders as
        // closed(upgradeRefused(401)), for example.
        return toString(SessionState::closed(reason));
    }
    // A refused credential tells the user to sign in again; everything else is a failed connection.
    TransportError failure() const {
        // Two closings count as a refused credential: a fatal error whose code is authFailed, and
        // an upgrade refused with 401. A 403 gives connectionFailed. The code is optional, so it
        // is tested before it is read.
        const bool credential =
            kind == Kind::closed &&
            ((reason.kind == StreamCloseReason::Kind::fatalError && reason.code &&
              reason.code->kind() == StreamErrorCode::Kind::authFailed) ||
             (reason.kind == StreamCloseReason::Kind::upgradeRefused && reason.statusCode == 401));
        return credential ? TransportError::tokenExpired() : TransportError::connectionFailed();
    }
};

// NaN, infinities, zero and negative values all become 0, which makes the timer due at once; an
// infinite timeout therefore does not mean waiting forever.
double finiteSeconds(double s) { return std::isfinite(s) && s > 0 ? s : 0; }

// States that settle nothing, such as reconnecting, are skipped: a session in the middle of a
// retry keeps the caller waiting until it connects, closes or the caller's timer wins.
awaitable<ConnectionWait> watchStates(std::shared_ptr<AsyncQueue<SessionState>> states) {
    for (;;) {
        auto state = co_await states->pop();
        if (!state) co_return ConnectionWait{};
        if (state->kind == SessionState::Kind::connected) co_return ConnectionWait{ConnectionWait::Kind::connected, {}};
        if (state->kind == SessionState::Kind::closed) co_return ConnectionWait{ConnectionWait::Kind::closed, state->reason};
    }
}

// Also serves a session that connected or closed long before the call, which depends on a new
// subscription delivering the current state first; with later changes alone, a connected session
// would run into the timeout.
awaitable<ConnectionWait> waitForConnection(std::shared_ptr<GatewayStreamSession> session, double timeout) {
    auto states = session->subscribeStates();
    // The first side to finish cancels the other. Index 0 is the state watcher, index 1 the timer.
    auto raced = co_await (watchStates(states) || session->timers().sleep(finiteSeconds(timeout)));
    if (raced.index() == 0) co_return std::get<0>(raced);
    co_return ConnectionWait{};
}

QString describe(const ServiceError& error) { return toString(StreamErrorMapping::map(error).kind()); }

// A frame without a language yields the undetermined tag rather than a guess. The caller decides
// whether cleanup failed, because text requests ignore the frame's degraded flag.
FinalTranscript finalFrom(const ServerFrame::Cleaned& c, bool cleanupFailed) {
    return FinalTranscript(c.text, c.language ? LanguageTag(*c.language) : LanguageTag::undetermined(),
                           c.translatedTo ? std::optional<LanguageTag>(LanguageTag(*c.translatedTo)) : std::nullopt,
                           c.original, cleanupFailed);
}

// An error frame that names no utterance concerns everyone on the session, so each waiting
// utterance takes it as its own.
bool belongsTo(const std::optional<QString>& frameUtterance, const QString& id) {
    return !frameUtterance || *frameUtterance == id;
}

}  // namespace

// One utterance and its tasks; shared by them, it lives until the last has ended.
struct GatewayStreamTranscriber::Utterance {
    Utterance(std::shared_ptr<GatewayStreamSession> s, asio::any_io_executor ex)
        : session(std::move(s)), buffer(ex), collectorEnded(ex), pumpEnded(ex) {}

    std::shared_ptr<GatewayStreamSession> session;
    std::shared_ptr<RetainedAudio> retainedAudio;
    QString id;
    TranscriptionConfig config;
    TranscriptEventStream::Ptr events;
    UtteranceBuffer buffer;
    std::shared_ptr<AudioChunkStream> audio;
    // True after a failed capture, which makes ending() send cancel instead of stop. Settled once
    // collectorEnded is set.
    bool abandoned = false;  // how the audio ended
    // ending() waits for both latches, so every path that ends an utterance after its start must
    // get both of them set.
    AsyncLatch collectorEnded;
    AsyncLatch pumpEnded;
    // task runs run() and is cancelled when the consumer stops listening; pumpTask runs pump() and
    // is cancelled by run() on its way out.
    TaskSignal task, pumpTask;
    // The connection the start went out on: the utterance's audio and its end go on it or not at all.
    GatewayStreamSession::ConnectionID connection = 0;
    // Set once the outcome is decided, so a termination handler arriving later leaves the task
    // alone.
    bool done = false;
    qint64 partials = 0;

    // The collector: capture callbacks hop onto the session's thread.
    void startCollector(const AudioChunkSource& source) {
        // An empty source function and a source that returns null both mean an utterance without
        // audio: it ends normally and the server gets start, then stop.
        audio = source ? source(config) : nullptr;
        if (!audio) {
            endCollector(false);
            return;
        }
        // The utterance owns the audio stream, which holds these callbacks; a shared pointer in
        // them would form a cycle and keep both alive.
        std::weak_ptr<Utterance> weak = self();
        const auto ex = session->executor();
        audio->consume(
            [weak, ex](QByteArray chunk) {
                asio::post(ex, [weak, chunk = std::move(chunk)]() mutable {
                    // Chunks that were still on their way when the collector ended are dropped, so
                    // nothing enters the buffer after it was marked finished.
                    if (auto u = weak.lock(); u && !u->collectorEnded.isSet()) u->buffer.append(std::move(chunk));
                });
            },
            [weak, ex](bool failed) {
                asio::post(ex, [weak, failed] {
                    if (auto u = weak.lock()) u->endCollector(failed);
                });
            });
    }
    void endCollector(bool failed) {
        // The first ending wins. After a failed capture, the cancelCollector() in run()'s cleanup
        // arrives here with false, and without this check it would turn the cancel frame into a
        // stop.
        if (collectorEnded.isSet()) return;
        abandoned = failed;
        buffer.markFinished();
        collectorEnded.set();
    }
    // Ends the collector directly instead of waiting for the stream's end callback, so callers can
    // rely on the latch being set when this returns.
    void cancelCollector() {
        if (audio) audio->cancel();
        endCollector(false);
    }

    // Call after cancelCollector(), when no chunk can be added any more. Without a store the bytes
    // are only counted in the log: five chunks of 3200 give 16000.
    void retainUnsent() {
        if (retainedAudio) {
            const QList<QByteArray> chunks = buffer.takeAll();
            retainedAudio->store(id, chunks);
            ORV_LOG(gatewayStreamTranscriber) << "retained " << chunks.size() << " unsent chunks from " << id;
        } else if (buffer.retainedBytes() > 0) {
            ORV_LOG_ERROR(gatewayStreamTranscriber) << "discarding " << buffer.retainedBytes()
                                                    << " bytes of unsent audio — no retention configured";
        }
    }

    void finishWith(TranscriptEvent event) {
        events->yield(std::move(event));
        done = true;
        events->finish();
    }

    std::shared_ptr<Utterance> self() { return selfRef.lock(); }
    // Weak, as an owning pointer to itself would keep the utterance alive forever. stream() fills
    // it before run() starts, because startCollector() needs it.
    std::weak_ptr<Utterance> selfRef;

    static awaitable<void> pump(std::shared_ptr<Utterance> u) {
        // Sets the latch on every way out, including the exception that cancellation throws from a
        // co_await; otherwise ending() would wait forever and the server would never hear the end.
        struct Ended {
            Utterance* u;
            ~Ended() { u->pumpEnded.set(); }
        } ended{u.get()};
        for (;;) {
            // Stays suspended until run() marks the buffer ready, so no audio precedes the
            // server's ready frame. An empty result means that the audio is finished and drained.
            auto chunk = co_await u->buffer.nextToSend();
            if (!chunk) co_return;
            // Passing the connection of the start makes the send fail after a reconnect, where the
            // server has not heard of this utterance. The first failure ends the pump.
            auto sent = co_await u->session->sendAudio(*chunk, u->connection);
            if (!sent) {
                ORV_LOG_ERROR(gatewayStreamTranscriber) << "audio send failed for " << u->id << ": " << describe(sent.error());
                co_return;
            }
            u->buffer.markSent();
        }
    }

    // Not cancelled with the utterance: the server always hears how the audio ended.
    static awaitable<void> ending(std::shared_ptr<Utterance> u) {
        // The first wait settles abandoned, the second keeps the closing frame behind the last
        // audio message: start, audio, audio, cancel.
        co_await u->collectorEnded.wait();
        co_await u->pumpEnded.wait();
        ClientFrame frame = u->abandoned ? ClientFrame{ClientFrame::Cancel{u->id}} : ClientFrame{ClientFrame::Stop{u->id}};
        auto sent = co_await u->session->send(std::move(frame), u->connection);
        if (!sent)
            ORV_LOG_ERROR(gatewayStreamTranscriber) << "could not end utterance " << u->id << ": " << describe(sent.error());
    }

    // Sends the start and, once it is out, spawns the tasks that carry the audio and the end. Not cancelled
    // with the utterance: a consumer that stops listening while the start is on its way still has the
    // server hear how the utterance ended.
    static awaitable<StreamResult<GatewayStreamSession::ConnectionID>> begin(std::shared_ptr<Utterance> u,
                                                                              ClientFrame start) {
        auto sent = co_await u->session->send(std::move(start));
        if (!sent) co_return sent;
        // Must be stored before the two tasks are spawned, since both read it for their sends.
        u->connection = *sent;
        // Only the pump's handle is kept. Nothing can cancel ending(), which is how the closing
        // frame outlives a cancelled run().
        u->pumpTask = spawnTask(u->session->executor(), pump(u));
        spawnTask(u->session->executor(), ending(u));
        co_return sent;
    }

    static awaitable<void> run(std::shared_ptr<Utterance> u, AudioChunkSource source, double connectTimeout) {
        // Subscribed before the start goes out, so a quick answer cannot slip past.
        auto frames = u->session->subscribeFrames();
        // Capture starts before the connection is there; what is said meanwhile waits in the
        // buffer.
        u->startCollector(source);
        try {
            const ConnectionWait wait = co_await waitForConnection(u->session, connectTimeout);
            if (wait.kind != ConnectionWait::Kind::connected) {
                ORV_LOG_ERROR(gatewayStreamTranscriber)
                    << "no connected session (" << wait.text() << ") — utterance " << u->id << " abandoned";
                // Stop collecting first, then retain, then report: the stored audio is complete by
                // the time the consumer learns of the failure.
                u->cancelCollector();
                u->retainUnsent();
                u->finishWith(wait.failure());
                co_return;
            }
            ClientFrame::Start start;
            start.utteranceID = u->id;
            // app is always sent, empty when unknown, whereas an absent language hint or target
            // leaves its field out of the frame.
            start.app = u->config.targetApp.value_or(QString());
            if (u->config.languageHint) start.lang = u->config.languageHint->rawValue;
            start.mode = u->config.mode;
            start.selection = u->config.selection;
            start.languages = u->config.languages;
            start.languageStyles = u->config.languageStyles;
            if (u->config.targetLanguage && u->config.mode != UtteranceMode::optimise)
                start.translateTo = u->config.targetLanguage->rawValue;
            ClientFrame startFrame{start};
            awaitable<StreamResult<GatewayStreamSession::ConnectionID>> opening = begin(u, std::move(startFrame));
            const auto executor = u->session->executor();
            // Shielded, so cancelling run() here does not interrupt begin() between sending the
            // start and spawning the task that ends it.
            auto sent = co_await shielded(executor, std::move(opening));
            if (!sent) {
                u->cancelCollector();
                u->retainUnsent();
                u->finishWith(StreamErrorMapping::map(sent.error()));
                co_return;
            }

            for (;;) {
                auto frame = co_await frames->pop();
                // The queue ends when no further frames can come, so the utterance fails instead
                // of waiting on.
                if (!frame) {
                    u->finishWith(TransportError::connectionFailed());
                    break;
                }
                if (const auto* ready = std::get_if<ServerFrame::Ready>(&frame->value)) {
                    if (ready->utteranceID == u->id) u->buffer.markReady();
                } else if (const auto* partial = std::get_if<ServerFrame::Partial>(&frame->value)) {
                    // Numbered per utterance from 1; partials of other utterances on the session
                    // take no number.
                    if (partial->utteranceID == u->id) u->events->yield(PartialTranscript{partial->text, ++u->partials});
                } else if (const auto* cleaned = std::get_if<ServerFrame::Cleaned>(&frame->value)) {
                    if (cleaned->utteranceID != u->id) continue;
                    ORV_LOG(gatewayStreamTranscriber)
                        << "utterance " << u->id << " cleaned in " << cleaned->ms << "ms personalized "
                        << (cleaned->personalized ? "true" : "false") << " degraded " << (cleaned->degraded ? "true" : "false")
                        << " language " << cleaned->language.value_or("-") << " translated "
                        << cleaned->translatedTo.value_or("-");
                    u->finishWith(finalFrom(*cleaned, cleaned->degraded));
                    break;
                } else if (const auto* error = std::get_if<StreamErrorFrame>(&frame->value)) {
                    if (!belongsTo(error->utteranceID, u->id)) continue;
                    u->finishWith(error->transportError());
                    break;
                }
            }
        } catch (const boost::system::system_error&) {
            // The consumer stopped listening.
        }
        // Every ending after a connection was sought, except the two early returns above, comes
        // through here. Buffered audio is dropped, then cancelling the collector and the pump sets
        // the two latches ending() waits for. A pump still parked before ready is woken by this.
        // After a cancelled stream abandoned is still false, so the server gets a stop.
        u->done = true;
        u->buffer.takeAll();
        u->events->finish();
        u->cancelCollector();
        cancelTask(u->pumpTask);
    }
};

GatewayStreamTranscriber::GatewayStreamTranscriber(std::shared_ptr<GatewayStreamSession> session,
                                                   AudioChunkSource audioChunks, std::function<QString()> makeUtteranceID,
                                                   double connectTimeout, std::shared_ptr<RetainedAudio> retainedAudio)
    : session_(std::move(session)), audioChunks_(std::move(audioChunks)), makeUtteranceID_(std::move(makeUtteranceID)),
      connectTimeout_(connectTimeout), retainedAudio_(std::move(retainedAudio)) {}

QString GatewayStreamTranscriber::freshUtteranceID() { return wire::uuidString(QUuid::createUuid()); }

TranscriptEventStream::Ptr GatewayStreamTranscriber::stream(const TranscriptionConfig& config) {
    auto events = TranscriptEventStream::create();
    auto u = std::make_shared<Utterance>(session_, session_->executor());
    // Needed before the post below, since run() reaches it through self().
    u->selfRef = u;
    u->id = makeUtteranceID_();
    u->config = config;
    u->events = events;
    u->retainedAudio = retainedAudio_;
    std::weak_ptr<Utterance> weak = u;
    const auto ex = session_->executor();
    // The consumer may end the stream on its own thread, so the cancellation hops over. Its post
    // lands behind the one that spawns run(), because the stream is not handed out before that,
    // and so the task is set by then.
    events->setOnTermination([weak, ex] {
        asio::post(ex, [weak] {
            if (auto u = weak.lock(); u && !u->done) cancelTask(u->task);
        });
    });
    asio::post(ex, [u, source = audioChunks_, timeout = connectTimeout_] {
        u->task = spawnTask(u->session->executor(), Utterance::run(u, source, timeout));
    });
    return events;
}

namespace {

using TextResult = std::expected<FinalTranscript, TransportError>;

awaitable<TextResult> watchAnswer(std::shared_ptr<AsyncQueue<ServerFrame>> frames, QString id) {
    for (;;) {
        auto frame = co_await frames->pop();
        if (!frame) co_return std::unexpected(TransportError::connectionFailed());
        if (const auto* cleaned = std::get_if<ServerFrame::Cleaned>(&frame->value)) {
            // Answers to other requests on the same session pass by here and are skipped.
            if (cleaned->utteranceID != id) continue;
            // The server did answer: an unusable answer is its failure, not the connection's.
            if (cleaned->text.isEmpty() || !cleaned->translatedTo)
                co_return std::unexpected(TransportError::serverError(services::TransportErrorMapping::unreadableResponse));
            co_return finalFrom(*cleaned, false);
        }
        if (const auto* error = std::get_if<StreamErrorFrame>(&frame->value); error && belongsTo(error->utteranceID, id))
            co_return std::unexpected(error->transportError());
    }
}

// The two limits apply one after the other: with 10 s to connect and 20 s to answer, a caller may
// wait about 30 s, plus the time the send takes. No stop follows, as there is no audio to end.
awaitable<TextResult> textRequest(std::shared_ptr<GatewayStreamSession> session, ClientFrame::Start start,
                                  double connectTimeout, double timeout) {
    auto frames = session->subscribeFrames();
    const ConnectionWait wait = co_await waitForConnection(session, connectTimeout);
    if (wait.kind != ConnectionWait::Kind::connected) co_return std::unexpected(wait.failure());
    // Copied before start is moved into the frame; watchAnswer() needs it afterwards.
    const QString id = start.utteranceID;
    ClientFrame startFrame{std::move(start)};
    auto sent = co_await session->send(std::move(startFrame));
    if (!sent) co_return std::unexpected(StreamErrorMapping::map(sent.error()));
    auto raced = co_await (watchAnswer(frames, id) || session->timers().sleep(finiteSeconds(timeout)));
    if (raced.index() == 0) co_return std::get<0>(raced);
    co_return std::unexpected(TransportError::connectionFailed());
}

}  // namespace

Async<TextResult> GatewayStreamTranscriber::requestText(const QString& text, const LanguageTag& translateTo,
                                                        const QMap<QString, QString>& languageStyles,
                                                        const std::optional<QString>& app, double timeout) {
    Async<TextResult>::Promise promise;
    ClientFrame::Start start;
    start.utteranceID = makeUtteranceID_();
    start.app = app.value_or(QString());
    start.mode = UtteranceMode::translate;
    start.selection = text;
    start.languageStyles = languageStyles;
    start.translateTo = translateTo.rawValue;

    QObject* context = session_->timers().context();
    auto session = session_;
    const double connectTimeout = connectTimeout_;
    // Shared by the spawning and the cancelling post, and touched only on the session's thread.
    auto task = std::make_shared<TaskSignal>();
    // The coroutine lambda captures nothing and takes everything as parameters, which its frame
    // copies. Captures would live in the temporary closure, gone after this statement while the
    // coroutine is still suspended.
    asio::post(session->executor(), [=] {
        *task = spawnTask(session->executor(),
                          [](std::shared_ptr<GatewayStreamSession> s, ClientFrame::Start f, double ct, double t,
                             QObject* ctx, Async<TextResult>::Promise p) -> awaitable<void> {
                              // Stands as the answer if cancellation throws out of textRequest(),
                              // so the promise is resolved in that case too.
                              TextResult result = std::unexpected(TransportError::cancelled());
                              try {
                                  result = co_await textRequest(s, std::move(f), ct, t);
                              } catch (const boost::system::system_error&) {
                              }
                              QMetaObject::invokeMethod(ctx, [p, result] { p.resolve(result); });
                          }(session, start, connectTimeout, timeout, context, promise));
    });
    promise.onCancel([session, task] {
        asio::post(session->executor(), [task] { cancelTask(*task); });
    });
    return promise.future();
}

}  // namespace orvelle::speech
