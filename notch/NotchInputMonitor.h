#pragma once

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::notch {

// A global press or key, reduced to what the selection rules need: no key code or character is kept.
struct NotchCaretEvent {
    enum class Kind { leftDown, leftUp, rightDown, keyDown };
    enum class Key { other, returnOrArrow, selectAllLetter };
    Kind kind = Kind::keyDown;
    Key key = Key::other;
    bool shift = false;
    bool commandHeld = false;  // Control stands in for the command key
    bool commandOnly = false;  // exactly Control, no other modifier
    int clickCount = 1;        // derived from timing by the monitor
};

// Removing the handle removes the monitor.
class NotchMonitorHandle {
public:
    virtual ~NotchMonitorHandle() = default;
};

// Global pointer, press and key monitors (the input subsystem's XInput2 monitor in the application).
class NotchInputMonitor {
public:
    virtual ~NotchInputMonitor() = default;
    // Null when the system refuses.
    virtual std::unique_ptr<NotchMonitorHandle> watchPointer(std::function<void()> moved) = 0;
    virtual std::unique_ptr<NotchMonitorHandle> watchCaret(std::function<void(const NotchCaretEvent&)> event) = 0;
    virtual std::unique_ptr<NotchMonitorHandle> watchClicks(std::function<void()> pressed) = 0;
    virtual QPointF pointer() const = 0;  // global, logical pixels
};

// Whether the focused application holds an editable text selection (asked through accessibility); the
// answer comes back on the main thread.
class NotchSelectionProbe {
public:
    virtual ~NotchSelectionProbe() = default;
    virtual void checkEditableSelection(std::function<void(bool)> answer) = 0;
};

namespace NotchGesture {
// Whether a press or key may just have selected text.
bool isSelecting(const NotchCaretEvent& e, bool hasSelection, std::optional<QPointF> pressBeganAt, QPointF pointer);
}  // namespace NotchGesture

}  // namespace orvelle::notch
