/*
 * Works out which part of the strip takes clicks and describes it for the log. moving() builds the
 * single region of a body, contains() tests a point against the rounded shapes, and clickArea()
 * samples either that test or the plain box of bounds() pixel by pixel into a QRegion. The
 * functions share no state.
 */
#include "notch/NotchHitRegion.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace orvelle::notch::NotchHitRegionRules {

namespace {
qreal half(qreal v) { return std::round(2 * v) / 2; }
}  // namespace

NotchHitRegions moving(qreal width, qreal container, qreal height, qreal bottomRadius, qreal shift) {
    const qreal w = half(width);
    const qreal h = half(height);
    // Uses the rounded width, so the edges belong to the body as returned: 100.3 becomes 100.5,
    // and (568 - 100.5) / 2 + 8.1 = 241.85 becomes 242.
    const qreal x = half((container - w) / 2 + shift);
    return {{QRectF(x, 0, w, h), bottomRadius}};
}

bool contains(const NotchHitRegions& regions, QPointF p) {
    for (const auto& region : regions) {
        const QRectF& r = region.rect;
        if (!(p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())) continue;
        const qreal radius = region.bottomRadius;
        if (radius <= 0) return true;
        const qreal dy = r.bottom() - p.y();
        if (dy >= radius) return true;
        const qreal dx = std::min(p.x() - r.left(), r.right() - p.x());
        if (dx >= radius) return true;
        // In a corner the distance to the arc's centre decides: 1 from both edges with radius 12
        // gives hypot(11, 11), about 15.6, which is outside. The loop then goes on, as another
        // region may still cover the point.
        if (std::hypot(radius - dx, radius - dy) <= radius) return true;
    }
    return false;
}

QRectF bounds(const NotchHitRegions& regions, qreal inset) {
    if (regions.empty()) return {};
    QRectF all = regions.front().rect;
    for (const auto& region : regions) all = all.united(region.rect);
    return all.adjusted(-inset, -inset, inset, inset);
}

QRegion clickArea(const NotchHitRegions& regions, bool menuOpen) {
    QRegion area;
    if (regions.empty()) return area;
    const QRectF box = menuOpen ? bounds(regions, 6) : bounds(regions, 0);
    const int left = int(std::floor(box.left())), right = int(std::ceil(box.right()));
    const int top = int(std::floor(box.top())), bottom = int(std::ceil(box.bottom()));
    // Row by row, one span per run of pixels inside: the rounded corners come out as steps.
    for (int y = top; y < bottom; ++y) {
        int start = -1;
        // One column past the end is visited, where `inside` is false, so a run that reaches the
        // right edge is closed too.
        for (int x = left; x <= right; ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            const bool inside = x < right && (menuOpen ? box.contains(centre) : contains(regions, centre));
            if (inside && start < 0) start = x;
            if (!inside && start >= 0) {
                area += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return area;
}

QRectF pointerSpot(QPointF p, qreal ratio) {
    const auto span = [ratio](qreal v) -> std::pair<qreal, qreal> {
        if (v != std::floor(v)) return {v, v + 1 / ratio};
        // The device pixels d with round(d / ratio) == v.
        const qreal first = std::ceil((v - 0.5) * ratio);
        // The band runs from v - 0.5 up to but without v + 0.5: for v = 303 at ratio 1.5 that is
        // 453.75 to 455.25, so pixels 454 and 455.
        const qreal last = std::ceil((v + 0.5) * ratio) - 1;
        return {first / ratio, (last + 1) / ratio};
    };
    const auto [left, right] = span(p.x());
    const auto [top, bottom] = span(p.y());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QString debugNumber(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, result.ptr);
    // The n catches inf and nan, which like exponent forms get no ".0".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

QString summary(const NotchHitRegions& regions) {
    QStringList items;
    for (const auto& region : regions) {
        const QRectF& r = region.rect;
        items << QStringLiteral("(%1, %2, %3, %4)r%5")
                     .arg(debugNumber(r.x()), debugNumber(r.y()), debugNumber(r.width()), debugNumber(r.height()))
                     .arg(qlonglong(std::trunc(region.bottomRadius)));
    }
    return items.join(QLatin1Char(' '));
}

}  // namespace orvelle::notch::NotchHitRegionRules
