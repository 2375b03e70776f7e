/*
 * Paints a tinted, rounded glass background over its whole area.
 */
#include "ui/MacGlassSurface.h"

#include "ui/Drawing.h"

#include <QPainter>

namespace orvelle {

MacGlassSurface::MacGlassSurface(qreal cornerRadius, QColor tint, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius), tint_(tint) {
    // Clicks and hover pass through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MacGlassSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Drawing::paintGlass(p, QRectF(rect()), radius_, tint_);
}

}  // namespace orvelle
