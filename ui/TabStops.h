#pragma once

class QWidget;

namespace orvelle::ui {

// Whether Tab stops at `widget` inside `within`: it takes Tab focus, is enabled, shown as far as
// `within` goes, and keeps the focus itself (no proxy).
bool isTabStop(const QWidget* widget, const QWidget* within);

// The first Tab stop of `within` in focus-chain order, leaving out the widgets inside `except`.
QWidget* firstTabStop(const QWidget* within, const QWidget* except = nullptr);

}  // namespace orvelle::ui
