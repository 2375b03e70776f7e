#pragma once

#include <QtGlobal>

class QWidget;

namespace orvelle::ui {

// Cuts a top-level window to a rounded card of `radius` (its X shape), following its size: where no
// compositor runs, the clear corners of a translucent window would otherwise show black.
namespace RoundedWindow {
void apply(QWidget& window, qreal radius);
}  // namespace RoundedWindow

}  // namespace orvelle::ui
