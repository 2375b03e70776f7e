/*
 * Tells whether a microphone has stayed silent past its grace, until the first sound ends the
 * watch.
 */
#include "speech/audio/SilenceWatch.h"

namespace orvelle::speech {

bool SilenceWatch::check(Instant now, double level) {
    if (!openedAt || heardAnything) return false;
    if (isSound(level)) {
        heardAnything = true;
        return false;
    }
    return toSeconds(now - *openedAt) >= grace;
}

}  // namespace orvelle::speech
