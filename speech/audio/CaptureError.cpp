/*
 * Turns a capture error into one line of text, adding the values that its kind carries.
 */
#include "speech/audio/CaptureError.h"

#include "core/WireFormat.h"

namespace orvelle::speech {

QString CaptureError::description() const {
    switch (kind_) {
    case Kind::degenerateInputFormat:
        return QStringLiteral("degenerate input format (%1 Hz, %2 ch)").arg(wire::formatShortest(sampleRate_)).arg(channelCount_);
    case Kind::converterUnavailable:
        return QStringLiteral("no converter from %1 Hz, %2 ch").arg(wire::formatShortest(sampleRate_)).arg(channelCount_);
    case Kind::engineStartFailed:
        return QStringLiteral("the capture did not start: ") + text_;
    case Kind::microphonePermissionDenied:
        return QStringLiteral("microphone permission denied");
    case Kind::captureWindowExpired:
        return QStringLiteral("the capture window expired");
    }
    // Each enumerator returns above; this covers a value outside them. Leaving out a default case
    // lets the compiler warn when a new kind has no text.
    return {};
}

}  // namespace orvelle::speech
