#include "notch/X11NotchInputMonitor.h"

#include "input/desktop/GlobalInputMonitor.h"

#include <cmath>

namespace orvelle {

namespace {

class Handle final : public MacNotchMonitorHandle {
public:
    Handle(GlobalInputMonitor& input, int id) : input_(input), id_(id) {}
    ~Handle() override { input_.remove(id_); }

private:
    GlobalInputMonitor& input_;
    int id_;
};

bool isButton(const RawInputEvent& e) {
    return e.kind == RawInputEvent::Kind::buttonDown || e.kind == RawInputEvent::Kind::buttonUp;
}

}  // namespace

std::unique_ptr<MacNotchMonitorHandle> X11NotchInputMonitor::watch(std::function<void(const RawInputEvent&)> fn) {
    const int id = p_.input.add(std::move(fn));
    if (!id) return nullptr;
    return std::make_unique<Handle>(p_.input, id);
}

void X11NotchInputMonitor::seen(const RawInputEvent& event) {
    if (event.kind == RawInputEvent::Kind::pointerMoved || isButton(event))
        last_ = QPointF(event.position) / (p_.pixelRatio > 0 ? p_.pixelRatio : 1);
}

QPointF X11NotchInputMonitor::pointer() const {
    if (last_) return *last_;
    return p_.initialPointer ? p_.initialPointer() : QPointF();
}

bool X11NotchInputMonitor::landsOnUs(const RawInputEvent& event) const {
    if (event.ours) return true;
    if (isButton(event)) return p_.isOwnWindowAt && p_.isOwnWindowAt(pointer());
    if (event.kind == RawInputEvent::Kind::keyDown || event.kind == RawInputEvent::Kind::keyUp)
        return p_.hasKeyboard && p_.hasKeyboard();
    return false;
}

std::unique_ptr<MacNotchMonitorHandle> X11NotchInputMonitor::watchPointer(std::function<void()> moved) {
    return watch([this, moved = std::move(moved)](const RawInputEvent& e) {
        seen(e);
        if (e.kind == RawInputEvent::Kind::pointerMoved) moved();
    });
}

std::unique_ptr<MacNotchMonitorHandle> X11NotchInputMonitor::watchClicks(std::function<void()> pressed) {
    return watch([this, pressed = std::move(pressed)](const RawInputEvent& e) {
        seen(e);
        if (e.kind == RawInputEvent::Kind::buttonDown && !landsOnUs(e)) pressed();
    });
}

std::unique_ptr<MacNotchMonitorHandle> X11NotchInputMonitor::watchCaret(
    std::function<void(const MacNotchCaretEvent&)> event) {
    return watch([this, event = std::move(event)](const RawInputEvent& e) {
        seen(e);
        if (landsOnUs(e)) return;
        if (const auto reduced = reduce(e)) event(*reduced);
    });
}

std::optional<MacNotchCaretEvent> X11NotchInputMonitor::reduce(const RawInputEvent& e) {
    using R = RawInputEvent;
    MacNotchCaretEvent out;
    switch (e.kind) {
    case R::Kind::buttonDown:
        if (e.button == R::Button::right) {
            out.kind = MacNotchCaretEvent::Kind::rightDown;
            return out;
        }
        if (e.button != R::Button::left) return std::nullopt;
        {
            const Instant now = p_.clock.now();
            const QPointF at = pointer();
            const bool again = lastLeftDown_ && now - *lastLeftDown_ <= p_.doubleClickInterval &&
                               std::abs(at.x() - lastLeftDownAt_.x()) <= clickSlop &&
                               std::abs(at.y() - lastLeftDownAt_.y()) <= clickSlop;
            clickCount_ = again ? clickCount_ + 1 : 1;
            lastLeftDown_ = now;
            lastLeftDownAt_ = at;
        }
        out.kind = MacNotchCaretEvent::Kind::leftDown;
        out.clickCount = clickCount_;
        return out;
    case R::Kind::buttonUp:
        if (e.button != R::Button::left) return std::nullopt;
        out.kind = MacNotchCaretEvent::Kind::leftUp;
        out.clickCount = clickCount_;
        return out;
    case R::Kind::keyDown:
        // A modifier on its own is not a key press: it is the start of a chord.
        if (e.key == R::Key::modifier) return std::nullopt;
        out.kind = MacNotchCaretEvent::Kind::keyDown;
        switch (e.key) {
        case R::Key::returnKey:
        case R::Key::keypadEnter:
        case R::Key::arrow: out.key = MacNotchCaretEvent::Key::returnOrArrow; break;
        case R::Key::selectAll: out.key = MacNotchCaretEvent::Key::selectAllLetter; break;
        default: out.key = MacNotchCaretEvent::Key::other; break;
        }
        out.shift = e.shift;
        out.commandHeld = e.control;
        out.commandOnly = e.control && !e.shift && !e.otherModifier;
        return out;
    case R::Kind::keyUp:
    case R::Kind::pointerMoved: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace orvelle
