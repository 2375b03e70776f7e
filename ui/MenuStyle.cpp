/*
 * Gives drop-down menus their shared look and works out where to open them. apply() sets the font,
 * the frameless window and the style sheet, all of which can affect the menu's size, so it belongs
 * before underRightEdge(), which relies on the size hint.
 */
#include "ui/MenuStyle.h"

#include "ui/Font.h"
#include "ui/RoundedWindow.h"
#include "ui/Theme.h"

#include <QMenu>

namespace orvelle::ui::MenuStyle {

namespace {

// The style sheet below spells out the same radius as 10px; the two must change together or the
// window's shape and its border part.
constexpr qreal cornerRadius = 10;

// Alpha is dropped, so a translucent colour comes out opaque.
QString rgb(const QColor& c) { return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

}  // namespace

void apply(QMenu& menu) {
    menu.setFont(Font::system(14));
    // Qt hides a visible widget when its window flags change, so this is meant for a menu that is
    // not yet open.
    menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    RoundedWindow::apply(menu, cornerRadius);
    menu.setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid %1; border-radius: 10px; padding: 6px; }"
                                      "QMenu::item { color: %2; padding: 7px 16px 7px 30px; border-radius: 6px; }"
                                      "QMenu::item:selected { background: %3; }"
                                      "QMenu::item:disabled { color: %4; }"
                                      "QMenu::indicator { left: 9px; width: 14px; height: 14px; }"
                                      "QMenu::separator { height: 1px; background: %1; margin: 5px 8px; }")
                           .arg(rgb(Theme::lineSoft), rgb(Theme::ink), rgb(Theme::fillSubtle), rgb(Theme::inkTertiary)));
}

QPoint underRightEdge(const QWidget& anchor, const QMenu& menu, int gap) {
    // The size hint stands in for the width, which is not settled before the menu is first shown.
    // With an anchor 100 by 30, a menu 180 wide and a gap of 4, the local point is (-80, 34).
    return anchor.mapToGlobal(QPoint(anchor.width() - menu.sizeHint().width(), anchor.height() + gap));
}

}  // namespace orvelle::ui::MenuStyle
