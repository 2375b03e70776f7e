#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

namespace orvelle::testing {

// The pointer entering a widget at a local point, and leaving it, as Qt delivers them.
inline void pointerEnters(QWidget* widget, QPointF at) {
    QEnterEvent event(at, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}
inline void pointerEnters(QWidget* widget) { pointerEnters(widget, QRectF(widget->rect()).center()); }
inline void pointerLeaves(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

}  // namespace orvelle::testing
