/*
 * Pure geometry and timing for the page frame, with no widget or clock involved, so the layout at
 * any instant follows from the arguments alone.
 */
#include "onboarding/SetupPageRules.h"

#include <QEasingCurve>

#include <algorithm>

namespace orvelle::onboarding::SetupPageRules {

TextPlacement textPlacement(qreal titleTop, std::optional<double> textDelay, double elapsed, bool reduceMotion) {
    if (!textDelay) return {1, titleTop};
    const double t = std::clamp((elapsed - *textDelay) / revealSeconds, 0.0, 1.0);
    const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const qreal drop = reduceMotion ? 0 : hiddenDrop * (1 - eased);
    return {eased, titleTop + drop};
}

QRectF artRect(QSizeF size, QPointF centre) {
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

qreal tallestArt(QPointF centre, qreal titleTop) {
    // Art grows both ways from its centre, so the nearer limit counts twice: centre 220 and title
    // 440 give 2 * min(196, 220) = 392.
    return 2 * std::max<qreal>(0, std::min(centre.y() - artMargin, titleTop - centre.y()));
}

}  // namespace orvelle::onboarding::SetupPageRules
