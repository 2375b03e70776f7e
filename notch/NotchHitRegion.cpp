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

QString debugNumber(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, result.ptr);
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
