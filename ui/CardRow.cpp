/*
 * Runs one hover value through the whole card: HoverWatch reports the pointer, the tween moves
 * between 0 and 1, and both the ground and the rim mix their colours by the tween's value. The row
 * paints the ground, and the rim, a child widget above it, paints the line.
 */
#include "ui/CardRow.h"

#include "ui/CardRim.h"
#include "ui/Drawing.h"
#include "ui/HoverWatch.h"
#include "ui/InteractiveStyle.h"
#include "ui/PointingHand.h"
#include "ui/Tween.h"

#include <QPainter>

namespace orvelle::ui {

CardRow::CardRow(qreal radius, QWidget* parent)
    : WholeButton(parent),
      radius_(radius),
      watch_(new HoverWatch(this)),
      tween_(new Tween(this, InteractiveMotion::hover())) {
    auto* rim = new CardRim(this, radius, [this] { return Drawing::mix(border, borderHover, hoverProgress()); });
    setAttribute(Qt::WA_Hover);
    // Always animated: this look does not consult the reduce-motion setting.
    connect(watch_, &HoverWatch::hoveringChanged, this, [this](bool on) { tween_->setTarget(on ? 1 : 0, true); });
    // The rim is a widget of its own, so it needs its own repaint at each step.
    connect(tween_, &Tween::valueChanged, rim, qOverload<>(&QWidget::update));
    new PointingHand(this, PointingHand::Enabled::always);
}

bool CardRow::isHovering() const { return watch_->isHovering(); }
qreal CardRow::hoverProgress() const { return tween_->value(); }

QPainterPath CardRow::outline(const QRectF& rect) const { return Drawing::continuousRect(rect, radius_); }

void CardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline(QRectF(rect())),
               Drawing::mix(Qt::white, InteractivePalette::surfaceHover, tween_->value()));
}

}  // namespace orvelle::ui
