#pragma once

#include "core/Async.h"
#include "core/TranscriptionTypes.h"
#include "speech/gateway/AudioChunkStream.h"
#include "speech/gateway/GatewayStreamSession.h"
#include "speech/gateway/RetainedAudio.h"

#include <QMap>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orvelle::speech {

// Turns utterances into transcript events over the shared gateway session: waits for the connection,
// sends the start frame, holds the audio until the server is ready, streams it, ends with stop (or cancel
// when the capture failed) and maps the server's frames to events. Its work runs on the session's thread;
// events reach the consumer on the thread it consumes them on.
class GatewayStreamTranscriber final : public TranscriptionStreaming {
public:
    GatewayStreamTranscriber(std::shared_ptr<GatewayStreamSession> session, AudioChunkSource audioChunks,
                             std::function<QString()> makeUtteranceID, double connectTimeout,
                             std::shared_ptr<RetainedAudio> retainedAudio = nullptr);

    // A fresh random UUID in its standard upper-case form.
    static QString freshUtteranceID();

    // Starts the utterance at once; cancelling the stream cancels it (the stop or cancel frame still goes).
    TranscriptEventStream::Ptr stream(const TranscriptionConfig& config) override;

    // Translates `text` with one start frame; resolved on the session's context thread.
    Async<std::expected<FinalTranscript, TransportError>> requestText(const QString& text, const LanguageTag& translateTo,
                                                                      const QMap<QString, QString>& languageStyles,
                                                                      const std::optional<QString>& app, double timeout);

    struct Utterance;

private:
    std::shared_ptr<GatewayStreamSession> session_;
    AudioChunkSource audioChunks_;
    std::function<QString()> makeUtteranceID_;
    double connectTimeout_;
    std::shared_ptr<RetainedAudio> retainedAudio_;
};

}  // namespace orvelle::speech
