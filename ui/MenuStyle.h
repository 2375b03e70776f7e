#pragma once

#include <QPoint>

class QMenu;
class QWidget;

namespace orvelle::ui {

// The look of the application's drop-down menus: the system font at 14, a white card with a soft rim and
// rounded corners, roomy rows with a grey ground under the pointer, and the chosen row ticked.
namespace MenuStyle {
void apply(QMenu& menu);
// Where a menu opens under `anchor` so that its right edge lines up with the anchor's (global
// coordinates): it never reaches past the card the anchor sits on.
QPoint underRightEdge(const QWidget& anchor, const QMenu& menu, int gap = 4);
}  // namespace MenuStyle

}  // namespace orvelle::ui
