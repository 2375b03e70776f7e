#pragma once

#include "speech/gateway/AsyncCondition.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace orvelle::speech {

// The audio of one utterance between capture and the gateway: held until the server is ready, then
// handed to the pump in order. Used on the session's thread only.
class UtteranceBuffer {
public:
    explicit UtteranceBuffer(boost::asio::any_io_executor executor) : changed_(std::move(executor)) {}

    void append(QByteArray chunk);
    void markReady();
    void markFinished();
    // The next chunk to send (not yet counted as sent); none is the end of the audio: every chunk sent
    // after the end of capture, or the buffer taken. Nothing is handed out before ready.
    gateway::awaitable<std::optional<QByteArray>> nextToSend();
    void markSent();
    std::optional<QByteArray> readyChunk() const;
    // Empties the buffer; a pump waiting for audio is told the audio has ended.
    QList<QByteArray> takeAll();

    qint64 retainedBytes() const { return retainedBytes_; }
    qsizetype sentUpTo() const { return sentUpTo_; }
    bool isReady() const { return isReady_; }
    bool isFinished() const { return isFinished_; }

private:
    QList<QByteArray> chunks_;
    qsizetype sentUpTo_ = 0;
    bool isReady_ = false;
    bool isFinished_ = false;
    bool taken_ = false;
    qint64 retainedBytes_ = 0;
    gateway::AsyncCondition changed_;
};

}  // namespace orvelle::speech
