/*
 * Registers a handler with the raw input's modifier listeners and holds one registration at a
 * time, where an id of zero means none.
 */
#include "input/desktop/X11ModifierWatch.h"

#include "input/desktop/X11RawInput.h"

namespace orvelle::input {

bool X11ModifierWatch::isPermitted() const { return raw_.isWatching(); }
bool X11ModifierWatch::seesOtherApplications() const { return raw_.isWatching(); }

bool X11ModifierWatch::install(Handler handler) {
    if (!raw_.isWatching()) return false;
    remove();
    id_ = raw_.onModifiers(std::move(handler));
    return true;
}

void X11ModifierWatch::remove() {
    if (id_) raw_.remove(id_);
    id_ = 0;
}

}  // namespace orvelle::input
