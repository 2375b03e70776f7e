/*
 * Shows a 12 by 12 mark that hands its hint text to the nearest hint layer while hovered.
 */
#include "ui/MacInfoMark.h"

#include "ui/Glyphs.h"
#include "ui/MacInfoHintLayer.h"
#include "ui/MacTheme.h"

#include <QPainter>

namespace orvelle {

MacInfoMark::MacInfoMark(const QString& hint, QWidget* parent) : QWidget(parent), hint_(hint) {
    setFixedSize(12, 12);
    setAccessibleName(hint);
}

void MacInfoMark::setHovering(bool hovering) {
    // Repeated reports stop here, so a hide after a leave does not clear twice.
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    if (auto* layer = MacInfoHintLayer::find(this)) {
        if (hovering) layer->show(this, hint_);
        else layer->clear(this);
    }
}

void MacInfoMark::enterEvent(QEnterEvent*) { setHovering(true); }
void MacInfoMark::leaveEvent(QEvent*) { setHovering(false); }
// Hiding counts as leaving; otherwise the layer would keep a hint for an invisible mark.
void MacInfoMark::hideEvent(QHideEvent*) { setHovering(false); }

void MacInfoMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphs::paint(p, QStringLiteral("HomeInfo"), rect(), MacTheme::muted);
}

}  // namespace orvelle
