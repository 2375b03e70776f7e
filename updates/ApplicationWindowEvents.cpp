/*
 * Turns Qt's window state events and application state changes into four signals. An event filter
 * on the application object sees the window events, while a connection to the application reports
 * hiding and showing.
 */
#include "updates/ApplicationWindowEvents.h"

#include <QGuiApplication>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace orvelle::updates {

ApplicationWindowEvents::ApplicationWindowEvents(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden) {
            hidden_ = true;
            emit applicationHidden();
        } else if (hidden_) {
            // Only leaving the hidden state counts as shown; a change from inactive to active
            // emits nothing.
            hidden_ = false;
            emit applicationShown();
        }
    });
}

ApplicationWindowEvents* ApplicationWindowEvents::install(QObject* parent) {
    if (!qGuiApp) return nullptr;
    return new ApplicationWindowEvents(parent);
}

bool ApplicationWindowEvents::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // Top-level windows only (each widget window also reports through its QWindow).
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            const auto before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
            const bool wasMinimised = before & Qt::WindowMinimized;
            // The event carries the old state and the window already has the new one. Comparing
            // them ignores changes such as normal to maximised.
            const bool isMinimised = window->windowStates() & Qt::WindowMinimized;
            if (isMinimised && !wasMinimised) emit windowMinimised();
            if (wasMinimised && !isMinimised) emit windowRestored();
        }
    }
    // The base class does not consume the event, so it still reaches its window.
    return QObject::eventFilter(watched, event);
}

}  // namespace orvelle::updates
