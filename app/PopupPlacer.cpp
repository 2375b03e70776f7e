/*
 * Moves a pop-up under its anchor: a new anchor, a show or a resize leads to place(), which gives
 * box() the free area of the anchor's screen and applies the result.
 */
#include "app/PopupPlacer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace orvelle::app {

PopupPlacer::PopupPlacer(QWidget* popup) : QObject(popup), popup_(popup) {
    popup->installEventFilter(this);
}

void PopupPlacer::setAnchor(QPoint anchor) {
    anchor_ = anchor;
    if (popup_ && popup_->isVisible()) place();
}

QRect PopupPlacer::box(QPoint anchor, QSize size, const QRect& area) {
    QRect r(QPoint(anchor.x() - size.width() / 2, anchor.y()), size);
    if (area.isEmpty()) return r;
    // A box larger than the area keeps its top-left corner inside it rather than its far edge.
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
    // bottom() is the last row inside the area, hence the + 1: with rows 0 to 1079, a box 300 high
    // at top 900 moves up to 780.
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    return r;
}

void PopupPlacer::place() {
    if (!popup_) return;
    QScreen* screen = QGuiApplication::screenAt(anchor_);
    // An anchor outside all screens, as in a gap between two monitors, uses the primary one.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect r = box(anchor_, popup_->size(), area);
    if (popup_->pos() != r.topLeft()) popup_->move(r.topLeft());
}

bool PopupPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize) && popup_->isVisible())
        place();
    return QObject::eventFilter(watched, event);
}

}  // namespace orvelle::app
