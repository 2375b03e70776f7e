#pragma once

#include "ui/TabStops.h"

#include <QPointer>
#include <QWidget>

namespace orvelle::ui {

// Keeps the keyboard with the user while a view rebuilds, shows or hides its controls: noted before the
// change, put back after it. The control that had the keyboard keeps it while it still can; otherwise it
// goes to the same control made anew (same kind and name), else to the control now in the old one's place
// (the one that followed it), else to the last one before it, else to the first control of the fallback, else to the fallback itself (a screen left with
// no control).
// It follows the window's own focus widget, so a window behind a confirmation gets it as it comes back.
class KeyboardPlace {
public:
    // Notes where the keyboard is among the Tab stops of `within`; nothing when it is elsewhere. Held by
    // `within` itself (a page whose controls are still to come) or by a part that is no control, it goes
    // to the first control.
    explicit KeyboardPlace(QWidget* within);

    // Puts the keyboard back after the change, when the control that had it lost it. `fallback` (the
    // screen or sheet around `within`) gives its first control when `within` has none left.
    void restore(QWidget* fallback = nullptr) const;
    // The control restore() would give the keyboard to; null when it needs no move or was not noted.
    QWidget* target(QWidget* fallback = nullptr) const;

private:
    QPointer<QWidget> within_;
    QPointer<QWidget> held_;
    ControlIdentity identity_;
    qsizetype index_ = -1;
};

}  // namespace orvelle::ui
