/*
 * Fills the widget's whole rectangle with the shared glass painting, using the radius and tint
 * kept from construction, and ignores the mouse.
 */
#include "ui/GlassSurface.h"

#include "ui/Drawing.h"

#include <QPainter>

namespace orvelle::ui {

GlassSurface::GlassSurface(qreal cornerRadius, QColor tint, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius), tint_(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Drawing::paintGlass(p, QRectF(rect()), radius_, tint_);
}

}  // namespace orvelle::ui
