#pragma once

#include <QString>

namespace orvelle::speech {

// The audio encoding the gateway announces. Only "pcm16" (16 kHz, 16-bit signed little-endian mono) is
// one the client produces; any other text is kept as received.
class AudioEncoding {
public:
    static AudioEncoding fromRaw(const QString& raw) { return AudioEncoding(raw); }
    static AudioEncoding pcm16() { return AudioEncoding(QStringLiteral("pcm16")); }

    bool isSupported() const { return raw_ == QLatin1String("pcm16"); }
    const QString& rawValue() const { return raw_; }

    friend bool operator==(const AudioEncoding&, const AudioEncoding&) = default;

private:
    explicit AudioEncoding(QString raw) : raw_(std::move(raw)) {}
    QString raw_;
};

}  // namespace orvelle::speech
