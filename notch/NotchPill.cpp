/*
 * Builds the strip's outline as a painter path and blends between two outlines. The path hangs
 * from y = 0 and takes only its centre from the rectangle.
 */
#include "notch/NotchPill.h"

#include <algorithm>

namespace orvelle::notch {

// A radius too large for the pill is cut down: width 20, height 40 and radius 14 give 10. Negative
// sizes give 0.
qreal NotchPill::cornerRadius() const { return std::max<qreal>(0, std::min({width / 2, height, radius})); }

QPainterPath NotchPill::path(const QRectF& rect) const {
    const qreal r = cornerRadius();
    const qreal left = rect.center().x() + shift - width / 2;
    const qreal right = rect.center().x() + shift + width / 2;
    // The upper flare is 8 points deep, or less when the pill is shallower.
    const qreal s = std::min<qreal>(height, 8);
    QPainterPath p;
    p.moveTo(left - 8, 0);
    p.quadTo(left, 0, left, s);
    p.lineTo(left, height - r);
    // Qt's arcs: angles in degrees, counter-clockwise from three o'clock, in a y-down space.
    p.arcTo(QRectF(left, height - 2 * r, 2 * r, 2 * r), 180, 90);
    p.lineTo(right - r, height);
    p.arcTo(QRectF(right - 2 * r, height - 2 * r, 2 * r, 2 * r), 270, 90);
    p.lineTo(right, s);
    p.quadTo(right, 0, right + 8, 0);
    p.closeSubpath();
    return p;
}

NotchPill NotchPill::interpolate(const NotchPill& a, const NotchPill& b, qreal t) {
    // t is not clamped: 1.1 between widths 100 and 200 gives 210.
    const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return {mix(a.width, b.width), mix(a.height, b.height), mix(a.radius, b.radius), mix(a.shift, b.shift)};
}

QEasingCurve notchEaseOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace orvelle::notch
