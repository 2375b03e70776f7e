#pragma once

#include <QMargins>

class QWidget;

namespace orvelle::ui {

// How a view draws and takes the pointer beyond its layout box without moving its neighbours: the widget
// is made larger than its layout box by `outset` on each side, and Qt's layouts (and FlowLayout) place the
// layout box, subtracting the outset from the widget's size hint and adding it back to its geometry.
// A widget with an outset reports sizeHint() = layout size + outset.
namespace Outset {
void apply(QWidget* widget, const QMargins& outset);
QMargins of(const QWidget* widget);
}  // namespace Outset

}  // namespace orvelle::ui
