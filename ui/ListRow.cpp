#include "ui/ListRow.h"

#include "ui/Drawing.h"
#include "ui/HoverWatch.h"
#include "ui/InteractiveStyle.h"
#include "ui/PointingHand.h"
#include "ui/Tween.h"

#include <QPainter>

namespace orvelle::ui {

ListRow::ListRow(QWidget* parent)
    : QWidget(parent), watch_(new HoverWatch(this)), tween_(new Tween(this, InteractiveMotion::hover())) {
    setAttribute(Qt::WA_Hover);
    connect(watch_, &HoverWatch::hoveringChanged, this, [this](bool on) { tween_->setTarget(on ? 1 : 0, true); });
    new PointingHand(this, PointingHand::Enabled::always);
}

bool ListRow::isHovering() const { return watch_->isHovering(); }
qreal ListRow::hoverProgress() const { return tween_->value(); }

void ListRow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Drawing::mix(Qt::white, InteractivePalette::surfaceHover, tween_->value()));
}

}  // namespace orvelle::ui
