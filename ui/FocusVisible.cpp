#include "ui/FocusVisible.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace orvelle::ui {

namespace {

// Keys that move the focus where a control lets them: Tab moves it anywhere, the others in a list, a
// group of buttons or a picker. Tab and Shift+Tab turn the state on even when the focus stays (one stop).
bool isTab(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return isTab(key);
    }
}

bool isPointerPress(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::TouchBegin ||
           type == QEvent::TabletPress;
}

// The controls that follow a window's state, with what each does when it changes.
struct Follower {
    QPointer<QWidget> control;
    std::function<void()> changed;
};

std::vector<Follower>& followers() {
    static std::vector<Follower> all;
    return all;
}

}  // namespace

FocusVisible::FocusVisible() { qApp->installEventFilter(this); }

FocusVisible::~FocusVisible() { qApp->removeEventFilter(this); }

bool FocusVisible::isOn(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && window->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool FocusVisible::shows(const QWidget* control) { return control && control->hasFocus() && isOn(control); }

void FocusVisible::set(QWidget* widget, bool on) {
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window || window->testAttribute(Qt::WA_KeyboardFocusChange) == on) return;
    window->setAttribute(Qt::WA_KeyboardFocusChange, on);
    // Rings are painted by the focused control, by a ring laid over it or by the frame around a field:
    // the whole window, as this changes only when the user switches between pointer and keyboard.
    window->update();
    auto& all = followers();
    std::erase_if(all, [](const Follower& f) { return !f.control; });
    // A copy: a follower may add followers (a rebuilt row) while it is told.
    const std::vector<Follower> now = all;
    for (const Follower& f : now)
        if (f.control && f.control->window() == window) f.changed();
}

void FocusVisible::follow(QWidget* control, std::function<void()> changed) {
    auto& all = followers();
    // Gone controls are swept when the list has doubled since the last sweep: a long list of rows made
    // anew stays linear.
    static std::size_t swept = 0;
    if (all.size() >= 2 * std::max<std::size_t>(swept, 32)) {
        std::erase_if(all, [](const Follower& f) { return !f.control; });
        swept = all.size();
    }
    all.push_back({control, std::move(changed)});
}

void FocusVisible::keyPressed(QWidget* window) {
    navigating_ = window;
    // Done once the key's handling is: focus the program moves later is not the keyboard's.
    if (clearQueued_) return;
    clearQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            clearQueued_ = false;
            navigating_ = nullptr;
        },
        Qt::QueuedConnection);
}

bool FocusVisible::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (event->spontaneous() && isPointerPress(type)) {
        navigating_ = nullptr;
        set(widget, false);
    } else if (event->spontaneous() && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (isTab(key)) set(widget, true);
        if (isNavigationKey(key)) keyPressed(widget->window());
    } else if (event->spontaneous() && type == QEvent::KeyRelease) {
        navigating_ = nullptr;
    } else if (type == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byPointer = reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason;
        if ((navigating_ && navigating_ == widget->window() && !byPointer) || reason == Qt::ShortcutFocusReason) set(widget, true);
    } else if (widget->isWindow() && type == QEvent::Show && !event->spontaneous()) {
        // A dialog opened from a window that shows the focus shows it too; any other window starts without.
        QWidget* opener = widget->parentWidget();
        set(widget, opener && isOn(opener));
    } else if (widget->isWindow() && type == QEvent::Hide && !event->spontaneous()) {
        set(widget, false);
    }
    return false;
}

}  // namespace orvelle::ui
