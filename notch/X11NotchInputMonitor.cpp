/*
 * Shares one raw input listener among pointer, click and caret watchers. The first watcher
 * registers the listener and the removal of the last one drops it; a watch lasts as long as the
 * handle returned for it. Each event first updates the pointer position, then is reduced at most
 * once to a caret event, and is then offered to the watchers. The click count is therefore shared
 * by all caret watchers and does not grow with their number.
 */
#include "notch/X11NotchInputMonitor.h"

#include "input/desktop/GlobalInputMonitor.h"

#include <cmath>

namespace orvelle::notch {

namespace {

bool isButton(const input::RawInputEvent& e) {
    return e.kind == input::RawInputEvent::Kind::buttonDown || e.kind == input::RawInputEvent::Kind::buttonUp;
}

}  // namespace

class X11NotchInputMonitor::Handle final : public NotchMonitorHandle {
public:
    Handle(X11NotchInputMonitor& monitor, int id) : monitor_(monitor), id_(id) {}
    // Calls back into the monitor, so a handle must be destroyed before the monitor is.
    ~Handle() override { monitor_.removeWatcher(id_); }

private:
    X11NotchInputMonitor& monitor_;
    int id_;
};

X11NotchInputMonitor::~X11NotchInputMonitor() {
    if (listener_) p_.input.remove(listener_);
}

std::unique_ptr<NotchMonitorHandle> X11NotchInputMonitor::add(Watcher watcher) {
    if (!listener_) {
        listener_ = p_.input.add([this](const input::RawInputEvent& e) { handle(e); });
        // Nothing has been stored yet, so the caller gets null and the next watch tries to
        // register again.
        if (!listener_) return nullptr;
    }
    // Ids are not reused, so a handle can't remove a watcher added later.
    const int id = nextId_++;
    watchers_.emplace(id, std::move(watcher));
    return std::make_unique<Handle>(*this, id);
}

void X11NotchInputMonitor::removeWatcher(int id) {
    watchers_.erase(id);
    // The exchange sets listener_ to 0, which makes the next add() register afresh.
    if (watchers_.empty() && listener_) p_.input.remove(std::exchange(listener_, 0));
}

std::unique_ptr<NotchMonitorHandle> X11NotchInputMonitor::watchPointer(std::function<void()> moved) {
    return add({Watch::pointer, std::move(moved), {}});
}

std::unique_ptr<NotchMonitorHandle> X11NotchInputMonitor::watchClicks(std::function<void()> pressed) {
    return add({Watch::clicks, std::move(pressed), {}});
}

std::unique_ptr<NotchMonitorHandle> X11NotchInputMonitor::watchCaret(
    std::function<void(const NotchCaretEvent&)> event) {
    return add({Watch::caret, {}, std::move(event)});
}

QPointF X11NotchInputMonitor::pointer() const {
    // The position outlives the watchers that caused it to be recorded; initialPointer is asked
    // only until the first event with a position.
    if (last_) return *last_;
    return p_.initialPointer ? p_.initialPointer() : QPointF();
}

bool X11NotchInputMonitor::landsOnUs(const input::RawInputEvent& event) const {
    if (event.ours) return true;
    // Keyboard ownership decides for keys only; a press may land in another window while this
    // application has the keyboard. Without a hasKeyboard callback, keys count as typed elsewhere.
    if (event.kind == input::RawInputEvent::Kind::keyDown || event.kind == input::RawInputEvent::Kind::keyUp)
        return p_.hasKeyboard && p_.hasKeyboard();
    return false;
}

void X11NotchInputMonitor::handle(const input::RawInputEvent& e) {
    // Done before reduce(), which reads the press position through pointer(). With a ratio of 2,
    // root position (800, 400) becomes (400, 200); a ratio of zero or less counts as 1.
    if (e.kind == input::RawInputEvent::Kind::pointerMoved || isButton(e))
        last_ = QPointF(e.position) / (p_.pixelRatio > 0 ? p_.pixelRatio : 1);
    const bool moved = e.kind == input::RawInputEvent::Kind::pointerMoved;
    const bool elsewhere = !landsOnUs(e);
    const bool pressedElsewhere = e.kind == input::RawInputEvent::Kind::buttonDown && elsewhere;
    // Runs even with no caret watcher, which keeps the click count current. Presses on our own
    // windows skip it and so take no part in a double click.
    const auto caret = elsewhere ? reduce(e) : std::nullopt;
    // A watcher may remove itself or another one while it runs.
    std::vector<int> ids;
    // Watchers added by a callback are not in this list and first hear of the next event.
    for (const auto& [id, w] : watchers_) ids.push_back(id);
    for (int id : ids) {
        const auto it = watchers_.find(id);
        if (it == watchers_.end()) continue;
        // A copy, because a callback that removes its own watcher would otherwise destroy the
        // function while it runs.
        const Watcher w = it->second;
        if (w.kind == Watch::pointer && moved) w.plain();
        else if (w.kind == Watch::clicks && pressedElsewhere) w.plain();
        else if (w.kind == Watch::caret && caret) w.caret(*caret);
    }
}

std::optional<NotchCaretEvent> X11NotchInputMonitor::reduce(const input::RawInputEvent& e) {
    using R = input::RawInputEvent;
    NotchCaretEvent out;
    switch (e.kind) {
    case R::Kind::buttonDown:
        if (e.button == R::Button::right) {
            out.kind = NotchCaretEvent::Kind::rightDown;
            return out;
        }
        if (e.button != R::Button::left) return std::nullopt;
        {
            const Instant now = p_.clock.now();
            const QPointF at = pointer();
            // Compared with the previous press, not the first of the run: at 400 ms, presses at 0,
            // 150 and 300 ms in one place count 1, 2, 3, and one 401 ms later counts 1. A gap of
            // exactly the interval still counts as close.
            const bool again = lastLeftDown_ && now - *lastLeftDown_ <= p_.doubleClickInterval &&
                               std::abs(at.x() - lastLeftDownAt_.x()) <= clickSlop &&
                               std::abs(at.y() - lastLeftDownAt_.y()) <= clickSlop;
            clickCount_ = again ? clickCount_ + 1 : 1;
            lastLeftDown_ = now;
            lastLeftDownAt_ = at;
        }
        out.kind = NotchCaretEvent::Kind::leftDown;
        out.clickCount = clickCount_;
        return out;
    case R::Kind::buttonUp:
        if (e.button != R::Button::left) return std::nullopt;
        out.kind = NotchCaretEvent::Kind::leftUp;
        // The release repeats the count of the last left press, so the one ending a double click
        // carries 2.
        out.clickCount = clickCount_;
        return out;
    case R::Kind::keyDown:
        // A modifier on its own is not a key press: it is the start of a chord.
        if (e.key == R::Key::modifier) return std::nullopt;
        out.kind = NotchCaretEvent::Kind::keyDown;
        switch (e.key) {
        case R::Key::returnKey:
        case R::Key::keypadEnter:
        case R::Key::arrow: out.key = NotchCaretEvent::Key::returnOrArrow; break;
        case R::Key::selectAll: out.key = NotchCaretEvent::Key::selectAllLetter; break;
        default: out.key = NotchCaretEvent::Key::other; break;
        }
        out.shift = e.shift;
        out.commandHeld = e.control;
        // Control with Shift sets commandHeld but not this.
        out.commandOnly = e.control && !e.shift && !e.otherModifier;
        return out;
    case R::Kind::keyUp:
    case R::Kind::pointerMoved: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace orvelle::notch
