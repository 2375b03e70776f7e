/*
 * Reports dead air once silence has lasted `grace` seconds, though not before a first sound; each
 * new sound restarts the wait.
 */
#include "speech/audio/MacDeadAir.h"

#include "speech/audio/MacSilenceWatch.h"

namespace orvelle {

bool MacDeadAir::check(Instant now, double level) {
    if (isSound(level)) {
        heardAnythingAt = now;
        silentSince.reset();
        return false;
    }
    if (!heardAnythingAt) return false;
    if (!silentSince) {
        silentSince = now;
        return false;
    }
    return toSeconds(now - *silentSince) >= grace;
}

}  // namespace orvelle
