#include "ui/TabStops.h"

#include <QWidget>

namespace orvelle::ui {

bool isTabStop(const QWidget* widget, const QWidget* within) {
    return within->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           widget->isVisibleTo(within) && !widget->focusProxy();
}

QWidget* firstTabStop(const QWidget* within, const QWidget* except) {
    for (QWidget* w = within->nextInFocusChain(); w && w != within; w = w->nextInFocusChain()) {
        if (isTabStop(w, within) && !(except && (w == except || except->isAncestorOf(w)))) return w;
        // The chain runs through the whole window; past it, nothing more is ours.
        if (w->window() != within->window()) break;
    }
    return nullptr;
}

void placeTabStops(const QWidget* within, const QList<QWidget*>& stops) {
    // The last stop ahead of `within` that is not its own: the new order starts right after it.
    QWidget* previous = nullptr;
    for (QWidget* w = within->previousInFocusChain(); w && w != within; w = w->previousInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus && !within->isAncestorOf(w)) {
            previous = w;
            break;
        }
    }
    for (QWidget* stop : stops) {
        if (stop->focusPolicy() == Qt::NoFocus) continue;
        if (previous) QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

}  // namespace orvelle::ui
