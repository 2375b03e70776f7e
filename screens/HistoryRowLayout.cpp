/*
 * Fixed columns run from the left, the actions hang from the right edge, and the application
 * column gets the remainder.
 */
#include "screens/HistoryRowLayout.h"

namespace orvelle::screens {

qreal HistoryRowLayout::textRoom(storage::HistoryRecord::Kind kind, qreal badgeWidth) {
    // A badge 80 wide leaves an optimised text 370 - 80 - 6 = 284.
    return kind == storage::HistoryRecord::Kind::optimised ? textWidth - badgeWidth - badgeGap : textWidth;
}

HistoryRowLayout::Columns HistoryRowLayout::columns(qreal width, bool showsSelection, qreal top, qreal inset) {
    Columns c;
    qreal x = sideInset;
    const qreal y = top + inset;
    if (showsSelection) {
        c.tick = QRectF(x, y, tickSide, tickSide);
        x += tickSide + spacing;
    }
    c.text = QRectF(x, y, textWidth, 0);
    x += textWidth + spacing;
    c.time = QRectF(x, y, timeWidth, 0);
    x += timeWidth + spacing;
    c.language = QRectF(x, y, languageWidth, 0);
    x += languageWidth + spacing;
    const qreal actionsLeft = width - sideInset - actionsWidth;
    // Without the tick box x is 709 here, so at widths below 793 the clamp keeps this column from
    // going negative.
    c.app = QRectF(x, y, std::max<qreal>(0, actionsLeft - spacing - x), 0);
    c.copy = QRectF(actionsLeft, y, actionSide, actionSide);
    c.remove = QRectF(actionsLeft + actionSide + 12, c.copy.top(), actionSide, actionSide);
    return c;
}

}  // namespace orvelle::screens
