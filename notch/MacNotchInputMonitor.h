#pragma once

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle {

// A global press or key, reduced to what the selection rules need: no key code or character is kept.
struct MacNotchCaretEvent {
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
class MacNotchMonitorHandle {
public:
    virtual ~MacNotchMonitorHandle() = default;
};

// Global pointer, press and key monitors (the input subsystem's XInput2 monitor in the application).
class MacNotchInputMonitor {
public:
    virtual ~MacNotchInputMonitor() = default;
    // Null when the system refuses.
    virtual std::unique_ptr<MacNotchMonitorHandle> watchPointer(std::function<void()> moved) = 0;
    virtual std::unique_ptr<MacNotchMonitorHandle> watchCaret(std::function<void(const MacNotchCaretEvent&)> event) = 0;
    virtual std::unique_ptr<MacNotchMonitorHandle> watchClicks(std::function<void()> pressed) = 0;
    virtual QPointF pointer() const = 0;  // global, logical pixels
};

// Whether the focused application holds an editable text selection (asked through accessibility); the
// answer comes back on the main thread.
class MacNotchSelectionProbe {
public:
    virtual ~MacNotchSelectionProbe() = default;
    virtual void checkEditableSelection(std::function<void(bool)> answer) = 0;
};

namespace MacNotchGesture {
// Whether a press or key may just have selected text.
bool isSelecting(const MacNotchCaretEvent& e, bool hasSelection, std::optional<QPointF> pressBeganAt, QPointF pointer);
}  // namespace MacNotchGesture

}  // namespace orvelle
