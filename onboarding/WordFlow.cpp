/*
 * Breaks a row of words into lines, once to find the size they need and once to find their
 * positions. Both methods apply the same wrapping rule and have to change together, or the
 * measured size would not fit the placed words.
 */
#include "onboarding/WordFlow.h"

#include <algorithm>
#include <limits>

namespace orvelle::onboarding {

// With a limit of 100, a space of 5, line spacing of 4 and words 20 high and 60, 30 and 20 wide,
// the first two reach 95, the third wraps, and the result is 95 by 44.
QSizeF WordFlow::measure(std::optional<qreal> maxWidth, const QList<Item>& items) const {
    const qreal limit = maxWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const Item& item : items) {
        const qreal w = item.size.width(), h = item.size.height();
        if (x > 0) {
            const qreal gap = item.attached ? 0 : spaceWidth;
            if (!item.attached && (item.startsLine || x + gap + w > limit + tolerance)) {
                widest = std::max(widest, x);
                y += lineHeight + lineSpacing;
                x = w;
                lineHeight = h;
            } else {
                x += gap + w;
                lineHeight = std::max(lineHeight, h);
            }
        } else {
            x = w;
            lineHeight = std::max(lineHeight, h);
        }
    }
    // The tolerance or an attached word can carry a line past the limit, so the width is capped.
    return {std::min(limit, std::max(widest, x)), y + lineHeight};
}

QList<QPointF> WordFlow::place(const QRectF& bounds, const QList<Item>& items) const {
    QList<QPointF> at;
    qreal x = bounds.left(), y = bounds.top(), lineHeight = 0;
    const qreal limit = bounds.right() + tolerance;
    for (const Item& item : items) {
        const qreal w = item.size.width(), h = item.size.height();
        if (x > bounds.left()) {
            const qreal gap = item.attached ? 0 : spaceWidth;
            if (!item.attached && (item.startsLine || x + gap + w > limit)) {
                y += lineHeight + lineSpacing;
                x = bounds.left();
                lineHeight = 0;
            } else {
                x += gap;
            }
        }
        at.append({x, y});
        x += w;
        lineHeight = std::max(lineHeight, h);
    }
    return at;
}

}  // namespace orvelle::onboarding
