#pragma once

#include "core/Clock.h"
#include "notch/NotchInputMonitor.h"

#include <QPointF>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace orvelle::input { class GlobalInputMonitor; }
namespace orvelle::input { struct RawInputEvent; }
namespace orvelle::notch {


// The strip's monitors over the desktop's raw input: pointer moves, presses and keys reduced to
// `NotchCaretEvent`, and clicks elsewhere. Events marked as ours (our synthetic keys, presses on our
// own windows) and keys typed while this application has the keyboard are not the user's doing elsewhere
// and are left out. Nothing about a key goes further than its kind.
class X11NotchInputMonitor final : public NotchInputMonitor {
public:
    struct Parts {
        input::GlobalInputMonitor& input;
        Clock& clock;
        // Two presses of the left button closer than this (and near each other) make a double click.
        std::chrono::milliseconds doubleClickInterval{400};
        // Root-window pixels per logical pixel.
        double pixelRatio = 1;
        // Where the pointer is before the first event reports it (logical pixels).
        std::function<QPointF()> initialPointer;
        // Whether this application has the keyboard.
        std::function<bool()> hasKeyboard;
    };

    explicit X11NotchInputMonitor(Parts parts) : p_(std::move(parts)) {}
    ~X11NotchInputMonitor() override;

    std::unique_ptr<NotchMonitorHandle> watchPointer(std::function<void()> moved) override;
    std::unique_ptr<NotchMonitorHandle> watchCaret(std::function<void(const NotchCaretEvent&)> event) override;
    std::unique_ptr<NotchMonitorHandle> watchClicks(std::function<void()> pressed) override;
    QPointF pointer() const override;

    // Two presses this close (logical pixels, each way) can make a double click.
    static constexpr double clickSlop = 4;

private:
    class Handle;
    enum class Watch { pointer, caret, clicks };
    struct Watcher {
        Watch kind;
        std::function<void()> plain;
        std::function<void(const NotchCaretEvent&)> caret;
    };
    // One listener on the desktop's monitor for every watch, so that each event is counted once.
    std::unique_ptr<NotchMonitorHandle> add(Watcher watcher);
    void removeWatcher(int id);
    void handle(const input::RawInputEvent& event);
    bool landsOnUs(const input::RawInputEvent& event) const;
    std::optional<NotchCaretEvent> reduce(const input::RawInputEvent& event);

    Parts p_;
    int listener_ = 0;
    int nextId_ = 1;
    std::map<int, Watcher> watchers_;
    std::optional<QPointF> last_;
    std::optional<Instant> lastLeftDown_;
    QPointF lastLeftDownAt_;
    int clickCount_ = 1;
};

}  // namespace orvelle::notch
