/*
 * Judges from one event, the place of the press and the current selection whether text may just
 * have been selected.
 */
#include "notch/NotchInputMonitor.h"

#include <cmath>
#include <optional>

namespace orvelle::notch::NotchGesture {

bool isSelecting(const NotchCaretEvent& e, bool hasSelection, std::optional<QPointF> pressBeganAt, QPointF pointer) {
    using K = NotchCaretEvent::Kind;
    switch (e.kind) {
    case K::keyDown:
        if (e.key == NotchCaretEvent::Key::selectAllLetter) return e.commandOnly;
        if (e.key == NotchCaretEvent::Key::returnOrArrow) return e.shift;
        return false;
    case K::rightDown: return hasSelection;
    case K::leftUp:
        if (e.clickCount > 1) return true;
        // The straight distance counts: a move of 3 by 4 gives 5 and is a drag, while exactly 4 is
        // not.
        if (pressBeganAt) return std::hypot(pointer.x() - pressBeganAt->x(), pointer.y() - pressBeganAt->y()) > 4;
        return false;
    case K::leftDown: return false;
    }
    return false;
}

}  // namespace orvelle::notch::NotchGesture
