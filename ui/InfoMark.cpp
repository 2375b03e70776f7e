/*
 * Turns pointer enter, leave and hide events into one hover flag and hands the hint to the host's
 * InfoHintLayer when that flag flips.
 */
#include "ui/InfoMark.h"

#include "ui/Glyphs.h"
#include "ui/InfoHintLayer.h"
#include "ui/Theme.h"

#include <QPainter>

namespace orvelle::ui {

InfoMark::InfoMark(const QString& hint, QWidget* parent) : QWidget(parent), hint_(hint) {
    setFixedSize(12, 12);
    setAccessibleName(hint);
}

void InfoMark::setHovering(bool hovering) {
    // Leave and hide can both arrive for one hover; the second stops here, so the layer gets one
    // clear.
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    if (auto* layer = InfoHintLayer::find(this)) {
        if (hovering) layer->show(this, hint_);
        else layer->clear(this);
    }
}

void InfoMark::enterEvent(QEnterEvent*) { setHovering(true); }
void InfoMark::leaveEvent(QEvent*) { setHovering(false); }
void InfoMark::hideEvent(QHideEvent*) { setHovering(false); }

void InfoMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphs::paint(p, QStringLiteral("HomeInfo"), rect(), Theme::muted);
}

}  // namespace orvelle::ui
