#pragma once

#include <QList>

class QWidget;

namespace orvelle::ui {

// Whether Tab stops at `widget` inside `within`: it takes Tab focus, is enabled, shown as far as
// `within` goes, and keeps the focus itself (no proxy).
bool isTabStop(const QWidget* widget, const QWidget* within);

// The first Tab stop of `within` in focus-chain order, leaving out the widgets inside `except`.
QWidget* firstTabStop(const QWidget* within, const QWidget* except = nullptr);

// Puts `stops` (widgets inside `within`), in this order, where `within` sits in its window's Tab chain.
// Qt adds a widget made later at the window's end of the chain, after whatever was drawn below it; a view
// that rebuilds its controls calls this after each rebuild. Widgets that take no focus are passed over.
void placeTabStops(const QWidget* within, const QList<QWidget*>& stops);

}  // namespace orvelle::ui
