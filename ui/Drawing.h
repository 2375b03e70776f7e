#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace orvelle::ui {

// Shared drawing pieces of the kit. Every view draws its shapes, shadows and hover tints through these,
// so that each exists once.
namespace Drawing {

// A rounded rectangle with continuous ("squircle") corners: each corner's curve starts 1.28 × radius
// from the corner and eases into the edge, so there is no visible kink where edge meets arc.
QPainterPath continuousRect(const QRectF& rect, qreal radius);
// A capsule: a rounded rectangle whose ends are half circles.
QPainterPath capsule(const QRectF& rect);
// The shape inset by half a line width, so that a stroke of that width stays inside the edge.
QRectF strokeInset(const QRectF& rect, qreal lineWidth);

// A drop shadow of a continuous rounded rectangle: `blur` is the shadow radius of the design, `offset`
// moves it. The blurred image is made once per size, radius, blur, colour and scale and then reused.
struct Shadow {
    QColor color = Qt::transparent;  // none
    qreal blur = 0;
    QPointF offset;
};
// Lets go of the shadows and glass shades kept for reuse (the windows that drew them are gone).
void dropCachedImages();
// How far a shadow reaches beyond its shape on each side (what a widget must leave room for).
QMargins shadowBleed(const Shadow& shadow);
void drawShadow(QPainter& painter, const QRectF& rect, qreal radius, const Shadow& shadow);
// The same for any path (computed per call; for shapes that change rarely).
void drawPathShadow(QPainter& painter, const QPainterPath& path, const Shadow& shadow);

// The glass look: `tint` in a continuous rounded rectangle, a bright gradient rim fading from the top-left
// along the edges, and a soft shade inside the bottom-right edge (blurred once per size and cached).
void paintGlass(QPainter& painter, const QRectF& rect, qreal radius, const QColor& tint);
// The rim's line width for a glass shape of this size: 0.085 × √(shorter side), kept within 0.7 … 1.4.
qreal glassRimWidth(QSizeF size);

// Multiplies the colour components of every pixel by `factor`'s components (alpha unchanged): a white
// pixel becomes `factor`, a transparent one stays transparent. The image is premultiplied ARGB.
void multiply(QImage& image, const QColor& factor);

// The colour a fraction `t` of the way from `a` to `b` (every component, alpha too).
QColor mix(const QColor& a, const QColor& b, qreal t);

// Blurs an image in place with three box passes approximating a Gaussian of the given radius in pixels.
void blur(QImage& image, qreal radius);

}  // namespace Drawing

}  // namespace orvelle::ui
