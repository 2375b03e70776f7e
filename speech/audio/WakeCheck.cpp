/*
 * Gives one verdict per start(): a first sound or a missed deadline, after which check() answers
 * false.
 */
#include "speech/audio/WakeCheck.h"

#include "speech/audio/SilenceWatch.h"

namespace orvelle::speech {

void WakeCheck::start(Instant now, double deadlineSeconds) {
    deadline = deadlineSeconds;
    openedAt = now;
    heardAnything = false;
    reported = false;
    timeToFirstSound.reset();
}

bool WakeCheck::check(Instant now, double level) {
    if (!openedAt || heardAnything || reported) return false;
    const double elapsed = toSeconds(now - *openedAt);
    // Tested before the deadline, so a late first sound that no earlier check reported is
    // recorded, not reported.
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

}  // namespace orvelle::speech
