/*
 * Times the silence that follows sound: a loud level clears the start of silence, the first quiet
 * one sets it, later ones measure from it.
 */
#include "speech/audio/DeadAir.h"

#include "speech/audio/SilenceWatch.h"

namespace orvelle::speech {

bool DeadAir::check(Instant now, double level) {
    if (isSound(level)) {
        heardAnythingAt = now;
        silentSince.reset();
        return false;
    }
    // Silence before the first sound never counts.
    if (!heardAnythingAt) return false;
    if (!silentSince) {
        silentSince = now;
        return false;
    }
    return toSeconds(now - *silentSince) >= grace;
}

}  // namespace orvelle::speech
