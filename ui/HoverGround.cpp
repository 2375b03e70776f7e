/*
 * Pointer changes from the hover watch and enabled changes from changeEvent() both lead to
 * follow(), which sends the tween towards 1 while the ground should show and towards 0 otherwise.
 * paintEvent() reads the tween's current value and fills the rounded shape at that strength.
 */
#include "ui/HoverGround.h"

#include "ui/Drawing.h"
#include "ui/HoverWatch.h"
#include "ui/InteractiveStyle.h"
#include "ui/Outset.h"
#include "ui/PointingHand.h"
#include "ui/Tween.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::ui {

HoverGround::HoverGround(qreal radius, QMargins padding, QWidget* parent)
    : QWidget(parent),
      radius_(radius),
      padding_(padding),
      watch_(new HoverWatch(this, [this](bool) { follow(); })),
      ground_(new Tween(this, InteractiveMotion::hover())) {
    setAttribute(Qt::WA_Hover);
    setContentsMargins(padding);
    Outset::apply(this, padding);
    new PointingHand(this, PointingHand::Enabled::followView);
}

HoverGround::HoverGround(QWidget* content, qreal radius, QMargins padding, QWidget* parent)
    : HoverGround(radius, padding, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

bool HoverGround::isHovering() const { return watch_->isHovering(); }
qreal HoverGround::groundProgress() const { return ground_->value(); }

void HoverGround::follow() { ground_->setTarget(showsGround() ? 1 : 0, watch_->animated()); }

void HoverGround::changeEvent(QEvent* event) {
    // The watch reports pointer changes only, so without this a ground disabled under the pointer
    // would stay lit.
    if (event->type() == QEvent::EnabledChange) follow();
    QWidget::changeEvent(event);
}

void HoverGround::paintEvent(QPaintEvent*) {
    const qreal t = ground_->value();
    if (t <= 0) return;
    QColor ground = InteractivePalette::groundHover;
    // The progress replaces the colour's alpha: at 0.5 the ground is half opaque.
    ground.setAlphaF(float(t));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(QRectF(rect()), radius_), ground);
}

}  // namespace orvelle::ui
