/*
 * Adapts gateway stream sessions to the ports the dictation controller uses. makeSession wraps a
 * new stream session, and makeTranscriber and requestText later unwrap that same port to run an
 * utterance or a text request over its connection. Sessions from one gateway share its token
 * provider, sockets, clock, random source and list of closing sessions. A stopped session stays in
 * that list until its stop callback removes it, so the controller may drop its own pointer
 * straight away.
 */
#include "dictation/StreamGateway.h"

#include "speech/gateway/GatewayStreamTranscriber.h"

namespace orvelle::dictation {

SessionState StreamGatewaySession::toSessionState(const speech::GatewayStreamSession::State& state) {
    using K = speech::GatewayStreamSession::State::Kind;
    switch (state.kind) {
        case K::idle: return {SessionState::Kind::idle, {}};
        case K::connecting: return {SessionState::Kind::connecting, {}};
        case K::reconnecting: return {SessionState::Kind::reconnecting, {}};
        case K::connected: return {SessionState::Kind::connected, {}};
        case K::closed: return SessionState::closed(state.reason);
    }
    // Reached only when kind holds none of the values above; the switch has no default case.
    return {};
}

void StreamGatewaySession::stop() {
    // Held before the stop begins: if the callback ran first, its release would find nothing and
    // the session would then stay in the list.
    closing_->hold(session_);
    // A weak pointer, so a pending callback does not prolong the list's life; once the last owner
    // has gone there is nothing left to release.
    std::weak_ptr<ClosingSessions> closing = closing_;
    // The raw pointer serves only for comparison in release, so the callback does not own the
    // session it belongs to.
    session_->stop(context_, [closing, session = session_.get()] {
        if (auto c = closing.lock()) c->release(session);
    });
}

AsyncStream<SessionState>::Ptr StreamGatewaySession::states() {
    // Translated on the session's thread: a closed state reaches the controller in one step, ahead of
    // the transcript events of the frame that closed the session.
    return session_->states<SessionState>(&toSessionState);
}

StreamGateway::StreamGateway(Parts parts) : p_(std::move(parts)), random_(std::make_shared<speech::CryptoRandomSource>()) {
    if (!p_.sockets) p_.sockets = speech::GatewayStreamSession::beastSockets();
    if (!p_.engineChunks) {
        // The pointer is copied out so that the stored function captures the context and not this
        // gateway.
        QObject* context = p_.context;
        p_.engineChunks = [context](const std::shared_ptr<CaptureEnginePort>& engine) {
            return engineChunkSource(engine, context);
        };
    }
}

StreamGateway::~StreamGateway() = default;

speech::GatewayStreamSession::Configuration StreamGateway::configuration(QUrl url) {
    speech::GatewayStreamSession::Configuration c;
    c.url = std::move(url);
    c.pingInterval = 45;
    c.pingTimeout = 10;
    // Doubling from 0.5 s gives six attempts nominal delays of 0.5, 1, 2, 4, 8 and 16 s, so a
    // single run of attempts stays below the 30 s cap.
    c.backoff = speech::StreamBackoff{0.5, 30, 2};
    c.maxReconnectAttempts = 6;
    return c;
}

std::shared_ptr<GatewaySessionPort> StreamGateway::makeSession() {
    const auto url = p_.url ? p_.url() : std::nullopt;
    // A missing address function, an address that cannot be formed and a missing token provider
    // all give the caller a null session.
    if (!url || !p_.tokens) return nullptr;
    auto session = std::make_shared<speech::GatewayStreamSession>(configuration(*url), p_.tokens, p_.sockets, p_.clock,
                                                          random_, p_.context);
    return std::make_shared<StreamGatewaySession>(std::move(session), closing_, p_.context);
}

namespace {

// The cast gives null for a null port and for any other implementation of it, so both callers must
// check the result before using it.
std::shared_ptr<speech::GatewayStreamSession> streamSession(const std::shared_ptr<GatewaySessionPort>& session) {
    const auto* s = dynamic_cast<const StreamGatewaySession*>(session.get());
    return s ? s->session() : nullptr;
}

// An utterance without capture audio ends at once, as a failed capture does.
std::shared_ptr<speech::AudioChunkStream> noAudio(const TranscriptionConfig&) {
    auto audio = std::make_shared<speech::PushedAudioChunks>();
    audio->finish(true);
    return audio;
}

}  // namespace

std::shared_ptr<TranscriptionStreaming> StreamGateway::makeTranscriber(std::shared_ptr<GatewaySessionPort> session,
                                                                       std::shared_ptr<CaptureEnginePort> engine) {
    auto stream = streamSession(session);
    if (!stream) return nullptr;
    speech::AudioChunkSource audio = p_.engineChunks(engine);
    // An engine that yields no source still gets a transcriber, whose utterance ends at once.
    if (!audio) audio = noAudio;
    return std::make_shared<speech::GatewayStreamTranscriber>(std::move(stream), std::move(audio),
                                                      &speech::GatewayStreamTranscriber::freshUtteranceID, connectTimeout);
}

void StreamGateway::requestText(std::shared_ptr<GatewaySessionPort> session, const QString& text, const QString& target,
                                const QMap<QString, QString>& styles, const std::optional<QString>& application,
                                Duration timeout, Done<std::variant<QString, TransportError>> done) {
    auto stream = streamSession(session);
    if (!stream) {
        // On this path done runs before requestText returns; otherwise it runs from the
        // continuation on the context.
        done(TransportError::connectionFailed());
        return;
    }
    auto transcriber = std::make_shared<speech::GatewayStreamTranscriber>(std::move(stream), noAudio,
                                                                  &speech::GatewayStreamTranscriber::freshUtteranceID,
                                                                  connectTimeout);
    // The continuation captures the transcriber, the only other pointer to which ends with this
    // call, and so keeps it until the result arrives.
    transcriber
        ->requestText(text, LanguageTag(target), styles, application,
                      std::chrono::duration<double>(timeout).count())
        .then(p_.context, [transcriber, done = std::move(done)](std::expected<FinalTranscript, TransportError> result) {
            if (result)
                done(std::move(result->text));
            else
                done(std::move(result.error()));
        });
}

}  // namespace orvelle::dictation
