/*
 * Fades a rounded ground in and out behind a widget's content. Hover reports and enabled changes
 * both end in follow(), which sends the tween towards 1 or 0, and paintEvent uses the tween's
 * value as the ground's opacity.
 */
#include "ui/MacHoverGround.h"

#include "ui/Drawing.h"
#include "ui/MacHoverWatch.h"
#include "ui/MacInteractiveStyle.h"
#include "ui/MacOutset.h"
#include "ui/MacPointingHand.h"
#include "ui/MacTween.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle {

MacHoverGround::MacHoverGround(qreal radius, QMargins padding, QWidget* parent)
    : QWidget(parent),
      radius_(radius),
      padding_(padding),
      watch_(new MacHoverWatch(this, [this](bool) { follow(); })),
      ground_(new MacTween(this, MacInteractiveMotion::hover())) {
    setAttribute(Qt::WA_Hover);
    // The same padding is used twice: the margins inset the content and the outset enlarges the
    // widget by as much, so the content keeps its place in the surrounding layout.
    setContentsMargins(padding);
    MacOutset::apply(this, padding);
    new MacPointingHand(this, MacPointingHand::Enabled::followView);
}

MacHoverGround::MacHoverGround(QWidget* content, qreal radius, QMargins padding, QWidget* parent)
    : MacHoverGround(radius, padding, parent) {
    auto* layout = new QVBoxLayout(this);
    // The widget's contents margins already hold the padding; layout margins would add to it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

bool MacHoverGround::isHovering() const { return watch_->isHovering(); }
qreal MacHoverGround::groundProgress() const { return ground_->value(); }

void MacHoverGround::follow() { ground_->setTarget(showsGround() ? 1 : 0, watch_->animated()); }

void MacHoverGround::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) follow();
    QWidget::changeEvent(event);
}

void MacHoverGround::paintEvent(QPaintEvent*) {
    const qreal t = ground_->value();
    if (t <= 0) return;
    QColor ground = MacInteractivePalette::groundHover;
    // This replaces the colour's own alpha, so t = 0.5 paints it half transparent.
    ground.setAlphaF(float(t));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(QRectF(rect()), radius_), ground);
}

}  // namespace orvelle
