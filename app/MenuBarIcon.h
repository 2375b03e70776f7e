#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

namespace orvelle::app {

// The tray icon: the mark, full strength while the shortcut is live and faded otherwise, with an update
// dot at its top-right corner when an update waits.
namespace MenuBarIcon {

// The dot's rectangle for a base image of w × h (y downwards) and the size of the badged image.
struct BadgeGeometry {
    qreal diameter;
    QRectF dot;
    QSizeF size;
    qreal baseTop;  // where the base image is drawn in the badged image
};
BadgeGeometry badgeGeometry(QSizeF base);

QImage makeMenuBarIcon(bool isOn, bool badge, qreal height = 18);
QImage drawUpdateBadge(const QImage& base);

}  // namespace MenuBarIcon
}  // namespace orvelle::app
