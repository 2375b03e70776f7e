/*
 * Paints the information glyph over the whole fixed-size widget and gives one hint to both the
 * tooltip and assistive technology.
 */
#include "settings/MacInfoMark.h"

#include "ui/Glyphs.h"

#include <QPainter>

namespace orvelle {

MacInfoMark::MacInfoMark(const QString& hint, QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setToolTip(hint);
    setAccessibleDescription(hint);
}

void MacInfoMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphs::paint(p, QStringLiteral("info.circle"), QRectF(rect()), tint);
}

}  // namespace orvelle
