#pragma once

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <optional>
#include <vector>

namespace orvelle::notch {

// An area of the strip that takes clicks, in the strip view's coordinates (logical pixels, origin at
// the top left, y down), with rounded bottom corners.
struct NotchHitRegion {
    QRectF rect;
    qreal bottomRadius = 0;
    friend bool operator==(const NotchHitRegion&, const NotchHitRegion&) = default;
};

using NotchHitRegions = std::vector<NotchHitRegion>;

namespace NotchHitRegionRules {

// The one region of a strip body `width` × `height` centred in `container` and moved by `shift`,
// rounded to half points.
NotchHitRegions moving(qreal width, qreal container, qreal height, qreal bottomRadius, qreal shift);

// Half-open containment (left and top edges inside, right and bottom edges outside), with the rounded
// bottom corners cut away.
bool contains(const NotchHitRegions& regions, QPointF p);
// The union of the regions grown by `inset` on every side; empty without regions.
QRectF bounds(const NotchHitRegions& regions, qreal inset);

// The pixels that take clicks: the regions with their rounded corners, or while a menu is open the box
// of `bounds` around them; a pixel counts when its centre is inside.
QRegion clickArea(const NotchHitRegions& regions, bool menuOpen);

// Where the pointer may be when a view is told it is at `p`, on a screen of `ratio` device pixels to the
// point: Qt hands a widget the place of the device pixel under the pointer rounded to whole points, so a whole
// point stands for every device pixel that rounds to it (one at ratio 1, a band of them on a scaled screen);
// a place with a fraction is the one pixel there.
QRectF pointerSpot(QPointF p, qreal ratio);

// "(x, y, w, h)rN" per region, blank-separated, for the diagnostic log.
QString summary(const NotchHitRegions& regions);
// A number in the debug form of the log: shortest round-trip text that always shows a fraction.
QString debugNumber(double v);

}  // namespace NotchHitRegionRules

}  // namespace orvelle::notch
