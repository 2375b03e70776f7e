#pragma once

#include "speech/gateway/AudioEncoding.h"
#include "speech/gateway/StreamErrorFrame.h"
#include "speech/gateway/StreamProtocolError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

namespace orvelle::speech {

// Why a server text message did not become a frame: a protocol error (unknown type, connected without
// an encoding), or JSON that does not decode (invalid, a required key missing, a value of the wrong type).
struct FrameDecodingError {
    std::variant<StreamProtocolError, QString> reason;  // QString: what failed to decode

    QString description() const;
    friend bool operator==(const FrameDecodingError&, const FrameDecodingError&) = default;
};

// The frames the gateway sends, as JSON text messages.
struct ServerFrame {
    struct Connected {
        QString sessionID;
        AudioEncoding encoding = AudioEncoding::pcm16();
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct Ready {
        QString utteranceID;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Partial {
        QString utteranceID;
        QString text;
        friend bool operator==(const Partial&, const Partial&) = default;
    };
    struct Cleaned {
        QString utteranceID;
        QString text;
        std::int64_t ms = 0;
        bool personalized = false;
        bool degraded = false;
        std::optional<QString> language;
        std::optional<QString> translatedTo;
        std::optional<QString> original;
        friend bool operator==(const Cleaned&, const Cleaned&) = default;
    };
    using Error = StreamErrorFrame;

    std::variant<Connected, Ready, Partial, Cleaned, Error> value;

    static std::expected<ServerFrame, FrameDecodingError> decode(const QByteArray& json);
    // The JSON a gateway would send for this frame (the loopback peer speaks through it).
    QByteArray encode() const;

    friend bool operator==(const ServerFrame&, const ServerFrame&) = default;
};

}  // namespace orvelle::speech
