/*
 * Paints a list row whose background goes from white to grey with a hover tween; the hover watch
 * sets the tween's target and paintEvent reads its current value.
 */
#include "ui/MacListRow.h"

#include "ui/Drawing.h"
#include "ui/MacHoverWatch.h"
#include "ui/MacInteractiveStyle.h"
#include "ui/MacPointingHand.h"
#include "ui/MacTween.h"

#include <QPainter>

namespace orvelle {

MacListRow::MacListRow(QWidget* parent)
    : QWidget(parent), watch_(new MacHoverWatch(this)), tween_(new MacTween(this, MacInteractiveMotion::hover())) {
    setAttribute(Qt::WA_Hover);
    connect(watch_, &MacHoverWatch::hoveringChanged, this, [this](bool on) { tween_->setTarget(on ? 1 : 0, true); });
    // `always` keeps the hand independent of whether the row is enabled.
    new MacPointingHand(this, MacPointingHand::Enabled::always);
}

bool MacListRow::isHovering() const { return watch_->isHovering(); }
qreal MacListRow::hoverProgress() const { return tween_->value(); }

void MacListRow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Drawing::mix(Qt::white, MacInteractivePalette::surfaceHover, tween_->value()));
}

}  // namespace orvelle
