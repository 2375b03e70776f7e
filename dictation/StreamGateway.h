#pragma once

#include "dictation/CaptureAudioChunks.h"
#include "dictation/DictationPorts.h"
#include "speech/gateway/GatewayStreamSession.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvelle { class TokenProviding; }
namespace orvelle::dictation {
}

namespace orvelle::dictation {

// Stopped sessions whose connection is still closing. Each is held until its close handshake has ended,
// so that letting go of it never waits for the network on the main thread; whatever is still held when
// the last owner goes waits for its close then, bounded.
class ClosingSessions {
public:
    void hold(const std::shared_ptr<speech::GatewayStreamSession>& session) { held_.push_back(session); }
    void release(const speech::GatewayStreamSession* session) {
        std::erase_if(held_, [session](const auto& s) { return s.get() == session; });
    }

private:
    std::vector<std::shared_ptr<speech::GatewayStreamSession>> held_;
};

// One gateway stream session as the controller sees it.
class StreamGatewaySession final : public GatewaySessionPort {
public:
    StreamGatewaySession(std::shared_ptr<speech::GatewayStreamSession> session, std::shared_ptr<ClosingSessions> closing,
                         QObject* context)
        : session_(std::move(session)), closing_(std::move(closing)), context_(context) {}

    void start() override { session_->start(); }
    void stop() override;
    AsyncStream<SessionState>::Ptr states() override;
    const std::shared_ptr<speech::GatewayStreamSession>& session() const { return session_; }

    static SessionState toSessionState(const speech::GatewayStreamSession::State& state);

private:
    std::shared_ptr<speech::GatewayStreamSession> session_;
    std::shared_ptr<ClosingSessions> closing_;
    QObject* context_;
};

// The controller's gateway over the transcription stream: a session per makeSession (45 s pings, 10 s
// pong timeout, reconnects after 0.5 s doubling to 30 s, at most 6), and per utterance a transcriber that
// waits at most 10 s for the connection and names the utterance with an upper-case UUID.
class StreamGateway final : public GatewayPort {
public:
    struct Parts {
        // The gateway address, read at every new session; none when it cannot be formed.
        std::function<std::optional<QUrl>()> url;
        std::shared_ptr<TokenProviding> tokens;
        Clock& clock;
        // The main thread: token reads, timers and the results the controller gets.
        QObject* context;
        // Beast sockets trusting the system's roots unless given.
        speech::GatewayStreamSession::SocketFactory sockets = {};
        // The audio an engine gives the transcriber; by default its capture chunks.
        std::function<GatewayChunkSource(const std::shared_ptr<CaptureEnginePort>&)> engineChunks = {};
    };
    static constexpr double connectTimeout = 10;

    explicit StreamGateway(Parts parts);
    ~StreamGateway() override;

    static speech::GatewayStreamSession::Configuration configuration(QUrl url);

    std::shared_ptr<GatewaySessionPort> makeSession() override;
    std::shared_ptr<TranscriptionStreaming> makeTranscriber(std::shared_ptr<GatewaySessionPort> session,
                                                            std::shared_ptr<CaptureEnginePort> engine) override;
    void requestText(std::shared_ptr<GatewaySessionPort> session, const QString& text, const QString& target,
                     const QMap<QString, QString>& styles, const std::optional<QString>& application,
                     Duration timeout, Done<std::variant<QString, TransportError>> done) override;

private:
    Parts p_;
    std::shared_ptr<speech::RandomSource> random_;
    std::shared_ptr<ClosingSessions> closing_ = std::make_shared<ClosingSessions>();
};

}  // namespace orvelle::dictation
