#pragma once

#include <QStringList>

class QWidget;

namespace orvelle::testing {

// The text a widget and its children paint, one entry per run, read from the drawing itself: labels,
// buttons and text a view draws by hand in its paintEvent all count, the way a person sees them. Text
// drawn into a picture first (a cached pixmap, an image) does not.
QStringList paintedText(QWidget& widget);

// What assistive technology reads of a widget and its children: every accessible name and description.
QStringList accessibleText(QWidget& widget);

}  // namespace orvelle::testing
