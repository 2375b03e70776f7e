/*
 * Two event filters for widgets: one moves its window to the middle of the screen's available area
 * on Show and Resize, the other runs a callback on Show. Both pass every event on to QObject, so
 * the window still handles it. Both hold the window in a QPointer, which turns null once the
 * widget is destroyed.
 */
#include "app/WindowCentrer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace orvelle::app {

WindowCentrer::WindowCentrer(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

void WindowCentrer::recentre() {
    if (!window_) return;
    const QSize size = window_->frameGeometry().size();
    if (lastSize_ && *lastSize_ == size) return;
    lastSize_ = size;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // On an available area of 1920x1080 at the origin, the centre is (959, 539), so an 800x600
    // frame goes to (559, 239).
    window_->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

bool WindowCentrer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        if (window_->isVisible()) recentre();
    }
    return QObject::eventFilter(watched, event);
}

WindowVisibility::WindowVisibility(std::function<void()> action, QObject* parent)
    : QObject(parent), action_(std::move(action)) {}

void WindowVisibility::observe(QWidget* window) {
    if (!window || window == observed_) return;
    if (observed_) observed_->removeEventFilter(this);
    observed_ = window;
    window->installEventFilter(this);
}

bool WindowVisibility::eventFilter(QObject* watched, QEvent* event) {
    if (watched == observed_ && event->type() == QEvent::Show && action_) action_();
    return QObject::eventFilter(watched, event);
}

}  // namespace orvelle::app
