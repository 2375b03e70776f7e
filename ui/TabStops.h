#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

namespace orvelle::ui {

// Whether Tab stops at `widget` inside `within`: it takes Tab focus, is enabled, shown as far as
// `within` goes, and keeps the focus itself (no proxy).
bool isTabStop(const QWidget* widget, const QWidget* within);

// The first Tab stop of `within` in focus-chain order, leaving out the widgets inside `except`.
QWidget* firstTabStop(const QWidget* within, const QWidget* except = nullptr);

// Every Tab stop of `within`, in focus-chain order.
QList<QWidget*> tabStops(const QWidget* within);

// Puts `stops` (widgets inside `within`), in this order, where `within` sits in its window's Tab chain.
// Qt adds a widget made later at the window's end of the chain, after whatever was drawn below it; a view
// that rebuilds its controls calls this after each rebuild. Widgets that take no focus are passed over.
void placeTabStops(const QWidget* within, const QList<QWidget*>& stops);

// What tells a control apart from the others across a rebuild: its kind and the name a screen reader says.
// A view that makes its controls anew makes the same control again with the same identity.
struct ControlIdentity {
    QByteArray kind;
    QString name;

    static ControlIdentity of(QWidget* control);
    // Whether `control` is the one this identity was taken from, or its twin made anew.
    bool matches(QWidget* control) const;
};

// Makes `control` the one the keyboard starts on in whatever screen or sheet shows it (a confirmation's
// confirm button, a picker's search field), rather than the first Tab stop.
void startKeyboardOn(QWidget* control);

// The control the keyboard starts on in `within`: the one chosen with startKeyboardOn while it is a Tab
// stop, else the first Tab stop.
QWidget* firstControl(const QWidget* within);

// Whether the control that has (or, in a window behind another, will have again) the keyboard is inside
// `within`.
bool holdsKeyboard(const QWidget* within);

// Gives the keyboard to the first control of `within`, unless it is already inside. A window that is not
// active takes it as it comes forward. Returns whether something inside holds it now.
bool focusFirstControl(QWidget* within);

}  // namespace orvelle::ui
