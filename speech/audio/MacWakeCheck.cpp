/*
 * Reports at most once per `start` that the deadline passed without sound; a sound heard before
 * that report, even a late one, ends the check and has its delay recorded.
 */
#include "speech/audio/MacWakeCheck.h"

#include "speech/audio/MacSilenceWatch.h"

namespace orvelle {

void MacWakeCheck::start(Instant now, double deadlineSeconds) {
    deadline = deadlineSeconds;
    openedAt = now;
    heardAnything = false;
    reported = false;
    timeToFirstSound.reset();
}

bool MacWakeCheck::check(Instant now, double level) {
    if (!openedAt || heardAnything || reported) return false;
    const double elapsed = toSeconds(now - *openedAt);
    if (isSound(level)) {
        heardAnything = true;
        timeToFirstSound = elapsed;
        return false;
    }
    if (elapsed >= deadline) {
        reported = true;
        return true;
    }
    return false;
}

}  // namespace orvelle
