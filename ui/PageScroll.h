#pragma once

class QScrollArea;
class QWidget;

namespace orvelle::ui {

// A scroll area that only scrolls: no frame, no bars, no ground of its own, and no Tab stop of its own
// (a nameless stop a screen reader cannot say anything about); the controls in it are the stops, and the
// one the keyboard moves to is scrolled into view (FocusVisible: never for a click, a shown page or the
// program's own focus).
QScrollArea* pageScroll(QWidget* parent = nullptr);

}  // namespace orvelle::ui
