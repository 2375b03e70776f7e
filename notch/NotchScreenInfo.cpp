/*
 * Describes a configured cutout as a screen area with two side strips, and works its size back out
 * of such an area.
 */
#include "notch/NotchScreenInfo.h"

#include <cmath>

namespace orvelle::notch {

NotchScreenArea ConfiguredNotchScreenInfo::area(const QRectF& frame) const {
    NotchScreenArea a{frame, 0, std::nullopt, std::nullopt};
    if (!cutout_ || cutout_->width() <= 0 || cutout_->height() <= 0) return a;
    // A frame 1000 wide with a cutout of 200 leaves 400 each side; notchCutout() subtracts both
    // and gets 200 again.
    const qreal side = (frame.width() - cutout_->width()) / 2;
    a.safeAreaTop = cutout_->height();
    a.auxiliaryTopLeft = QRectF(frame.left(), frame.top(), side, cutout_->height());
    a.auxiliaryTopRight = QRectF(frame.right() - side, frame.top(), side, cutout_->height());
    return a;
}

std::optional<QSizeF> notchCutout(const NotchScreenArea& s) {
    if (!(s.safeAreaTop > 0)) return std::nullopt;
    if (!s.auxiliaryTopLeft || !s.auxiliaryTopRight) return std::nullopt;
    const qreal width = s.frame.width() - s.auxiliaryTopLeft->width() - s.auxiliaryTopRight->width();
    return QSizeF(width, s.safeAreaTop);
}

}  // namespace orvelle::notch
