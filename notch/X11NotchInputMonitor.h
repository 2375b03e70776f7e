#pragma once

#include "core/Clock.h"
#include "notch/MacNotchInputMonitor.h"

#include <QPointF>

#include <chrono>
#include <functional>
#include <optional>

namespace orvelle {

class GlobalInputMonitor;
struct RawInputEvent;

// The strip's monitors over the desktop's raw input: pointer moves, presses and keys reduced to
// `MacNotchCaretEvent`, and clicks elsewhere. Events that land on this application's own windows (or
// keys typed while it has the keyboard) and our own synthetic keys are not the user's doing elsewhere and
// are left out. Nothing about a key goes further than its kind.
class X11NotchInputMonitor final : public MacNotchInputMonitor {
public:
    struct Parts {
        GlobalInputMonitor& input;
        Clock& clock;
        // Two presses of the left button closer than this (and near each other) make a double click.
        std::chrono::milliseconds doubleClickInterval{400};
        // Root-window pixels per logical pixel.
        double pixelRatio = 1;
        // Where the pointer is before the first event reports it (logical pixels).
        std::function<QPointF()> initialPointer;
        // Whether a logical point lies on one of this application's visible windows.
        std::function<bool(QPointF)> isOwnWindowAt;
        // Whether this application has the keyboard.
        std::function<bool()> hasKeyboard;
    };

    explicit X11NotchInputMonitor(Parts parts) : p_(std::move(parts)) {}

    std::unique_ptr<MacNotchMonitorHandle> watchPointer(std::function<void()> moved) override;
    std::unique_ptr<MacNotchMonitorHandle> watchCaret(std::function<void(const MacNotchCaretEvent&)> event) override;
    std::unique_ptr<MacNotchMonitorHandle> watchClicks(std::function<void()> pressed) override;
    QPointF pointer() const override;

    // Two presses this close (logical pixels, each way) can make a double click.
    static constexpr double clickSlop = 4;

private:
    std::unique_ptr<MacNotchMonitorHandle> watch(std::function<void(const RawInputEvent&)> fn);
    void seen(const RawInputEvent& event);
    bool landsOnUs(const RawInputEvent& event) const;
    std::optional<MacNotchCaretEvent> reduce(const RawInputEvent& event);

    Parts p_;
    std::optional<QPointF> last_;
    std::optional<Instant> lastLeftDown_;
    QPointF lastLeftDownAt_;
    int clickCount_ = 1;
};

}  // namespace orvelle
