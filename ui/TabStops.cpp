#include "ui/TabStops.h"

#include <QAccessible>
#include <QVariant>
#include <QWidget>

namespace orvelle::ui {

namespace {

constexpr const char* startProperty = "orvelleKeyboardStart";

// Walks the window's focus chain from `within` on, until `visit` says stop or the chain leaves the window.
template <typename Visit>
void walkChain(const QWidget* within, Visit visit) {
    for (QWidget* w = within->nextInFocusChain(); w && w != within; w = w->nextInFocusChain()) {
        if (!visit(w)) return;
        // The chain runs through the whole window; past it, nothing more is ours.
        if (w->window() != within->window()) return;
    }
}

}  // namespace

bool isTabStop(const QWidget* widget, const QWidget* within) {
    return within->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           widget->isVisibleTo(within) && !widget->focusProxy();
}

QWidget* firstTabStop(const QWidget* within, const QWidget* except) {
    QWidget* found = nullptr;
    walkChain(within, [&](QWidget* w) {
        if (isTabStop(w, within) && !(except && (w == except || except->isAncestorOf(w)))) found = w;
        return !found;
    });
    return found;
}

QList<QWidget*> tabStops(const QWidget* within) {
    QList<QWidget*> stops;
    // The walk ends with the last of `within`'s own widgets, not at the far end of a large window.
    qsizetype unseen = within->findChildren<QWidget*>().size();
    walkChain(within, [&](QWidget* w) {
        if (!within->isAncestorOf(w)) return true;
        if (isTabStop(w, within)) stops.append(w);
        return --unseen > 0;
    });
    return stops;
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

ControlIdentity ControlIdentity::of(QWidget* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    return {control->metaObject()->className(), a ? a->text(QAccessible::Name) : control->accessibleName()};
}

bool ControlIdentity::matches(QWidget* control) const {
    return !name.isEmpty() && of(control).name == name && control->metaObject()->className() == kind;
}

void startKeyboardOn(QWidget* control) { control->setProperty(startProperty, true); }

QWidget* firstControl(const QWidget* within) {
    QWidget* first = nullptr;
    QWidget* chosen = nullptr;
    walkChain(within, [&](QWidget* w) {
        if (!isTabStop(w, within)) return true;
        if (!first) first = w;
        if (w->property(startProperty).toBool()) chosen = w;
        return !chosen;
    });
    return chosen ? chosen : first;
}

bool holdsKeyboard(const QWidget* within) {
    const QWidget* focus = within->window()->focusWidget();
    return focus && within->isAncestorOf(focus) && focus->isVisible();
}

bool focusFirstControl(QWidget* within) {
    if (holdsKeyboard(within)) return true;
    QWidget* first = firstControl(within);
    if (!first) return false;
    first->setFocus(Qt::OtherFocusReason);
    return true;
}

}  // namespace orvelle::ui
