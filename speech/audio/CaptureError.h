#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvelle::speech {

// Why audio capture failed.
class CaptureError {
public:
    enum class Kind { degenerateInputFormat, converterUnavailable, engineStartFailed, microphonePermissionDenied, captureWindowExpired };

    static CaptureError degenerateInputFormat(double sampleRate, std::uint32_t channelCount) {
        return CaptureError(Kind::degenerateInputFormat, sampleRate, channelCount, {});
    }
    static CaptureError converterUnavailable(double fromSampleRate, std::uint32_t fromChannels) {
        return CaptureError(Kind::converterUnavailable, fromSampleRate, fromChannels, {});
    }
    static CaptureError engineStartFailed(QString text) { return CaptureError(Kind::engineStartFailed, 0, 0, std::move(text)); }
    static CaptureError microphonePermissionDenied() { return CaptureError(Kind::microphonePermissionDenied, 0, 0, {}); }
    static CaptureError captureWindowExpired() { return CaptureError(Kind::captureWindowExpired, 0, 0, {}); }

    Kind kind() const { return kind_; }
    // degenerateInputFormat, converterUnavailable: the offending format.
    double sampleRate() const { return sampleRate_; }
    std::uint32_t channelCount() const { return channelCount_; }
    // engineStartFailed: what went wrong.
    const QString& text() const { return text_; }

    // For logs and developers: the case and its values.
    QString description() const;

    friend bool operator==(const CaptureError&, const CaptureError&) = default;

private:
    CaptureError(Kind kind, double rate, std::uint32_t channels, QString text)
        : kind_(kind), sampleRate_(rate), channelCount_(channels), text_(std::move(text)) {}

    Kind kind_;
    double sampleRate_;
    std::uint32_t channelCount_;
    QString text_;
};

// How an utterance or a capture session ended.
class CaptureStopReason {
public:
    static CaptureStopReason stoppedByCaller() { return CaptureStopReason(std::nullopt); }
    static CaptureStopReason windowExpired(CaptureError error) { return CaptureStopReason(std::move(error)); }

    // The error the utterance's chunk stream ends with; none for a normal stop.
    const std::optional<CaptureError>& error() const { return error_; }

    friend bool operator==(const CaptureStopReason&, const CaptureStopReason&) = default;

private:
    explicit CaptureStopReason(std::optional<CaptureError> error) : error_(std::move(error)) {}
    std::optional<CaptureError> error_;
};

}  // namespace orvelle::speech
