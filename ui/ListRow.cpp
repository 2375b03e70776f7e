/*
 * Paints a row's ground between white and the hover shade. The hover watch sets the tween's
 * target, and the tween's value is the share of the hover shade that paintEvent mixes in; the
 * outline gives the same shape to the painting here and to the base class.
 */
#include "ui/ListRow.h"

#include "ui/Drawing.h"
#include "ui/HoverWatch.h"
#include "ui/InteractiveStyle.h"
#include "ui/PointingHand.h"
#include "ui/Tween.h"

#include <QPainter>

namespace orvelle::ui {

ListRow::ListRow(QWidget* parent)
    : WholeButton(parent), watch_(new HoverWatch(this)), tween_(new Tween(this, InteractiveMotion::hover())) {
    setAttribute(Qt::WA_Hover);
    connect(watch_, &HoverWatch::hoveringChanged, this, [this](bool on) { tween_->setTarget(on ? 1 : 0, true); });
    new PointingHand(this, PointingHand::Enabled::always);
}

bool ListRow::isHovering() const { return watch_->isHovering(); }
qreal ListRow::hoverProgress() const { return tween_->value(); }

void ListRow::setRoundedEdges(Qt::Edges edges, qreal radius) {
    roundedEdges_ = edges;
    radius_ = radius;
    update();
}

// With only the top edge rounded, a 40 high row and radius 8, the shape runs to 48, so its lower
// corners fall outside the row and the intersection cuts the bottom off straight.
QPainterPath ListRow::outline(const QRectF& rect) const {
    QPainterPath square;
    square.addRect(rect);
    if (!roundedEdges_ || radius_ <= 0) return square;
    // The rounded shape reaches past the edges that stay square, so only the corners of the rounded ones show.
    QRectF shape(rect);
    if (!(roundedEdges_ & Qt::TopEdge)) shape.setTop(shape.top() - radius_);
    if (!(roundedEdges_ & Qt::BottomEdge)) shape.setBottom(shape.bottom() + radius_);
    return Drawing::continuousRect(shape, radius_).intersected(square);
}

void ListRow::paintEvent(QPaintEvent*) {
    const QColor ground = Drawing::mix(Qt::white, InteractivePalette::surfaceHover, tween_->value());
    QPainter p(this);
    // A plain rectangle needs neither a path nor antialiasing.
    if (!roundedEdges_ || radius_ <= 0) {
        p.fillRect(rect(), ground);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline(QRectF(rect())), ground);
}

}  // namespace orvelle::ui
