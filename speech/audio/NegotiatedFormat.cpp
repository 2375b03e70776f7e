/*
 * Admits only formats with a positive rate and at least one channel, and writes a format for the
 * log.
 */
#include "speech/audio/NegotiatedFormat.h"

#include "core/WireFormat.h"

#include <cmath>

namespace orvelle::speech {

std::expected<NegotiatedFormat, CaptureError> NegotiatedFormat::make(double sampleRate, std::uint32_t channelCount) {
    // Written as "not above 0" so that NaN is refused too; a test for 0 or less would let it
    // through.
    if (!(sampleRate > 0) || channelCount == 0) return std::unexpected(CaptureError::degenerateInputFormat(sampleRate, channelCount));
    return NegotiatedFormat(sampleRate, channelCount);
}

QString NegotiatedFormat::logDescription(double sampleRate, std::uint32_t channelCount) {
    QString rate;
    // Below this bound the cast to a 64-bit integer is exact.
    if (std::isfinite(sampleRate) && sampleRate == std::trunc(sampleRate) && std::fabs(sampleRate) < 1e15)
        rate = QString::number(static_cast<qint64>(sampleRate));
    else
        rate = wire::formatShortest(sampleRate);
    return rate + QStringLiteral(" Hz, ") + QString::number(channelCount) + QStringLiteral(" ch");
}

}  // namespace orvelle::speech
