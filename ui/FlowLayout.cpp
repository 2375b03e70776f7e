/*
 * Splits a wrapping layout into plain arithmetic and a Qt side. sizeThatFits and placeSubviews
 * walk a list of sizes with the same wrap rule, and the QLayout overrides feed them the size hints
 * of the shown items. Measuring and placing must break rows at the same items, so a change to the
 * rule in one walk belongs in the other as well.
 */
#include "ui/FlowLayout.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace orvelle::ui {

FlowLayout::FlowLayout(qreal spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass: each one taken is deleted here, until takeAt returns
// null.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QSizeF FlowLayout::sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF>& sizes, qreal spacing) {
    const qreal limit = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0, y = 0, rowHeight = 0;
    for (const QSizeF& s : sizes) {
        // x > 0 spares a row's first item, so a too wide one adds no empty row above it. x already
        // holds the gap before this item but none after it: at limit 138 and spacing 8, widths 60
        // and 70 give 68 + 70 = 138 and stay together.
        if (x + s.width() > limit && x > 0) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    // The loop adds a row's height only when the next row starts, so the last one is added here.
    return QSizeF(proposedWidth.value_or(x), y + rowHeight);
}

QList<QRectF> FlowLayout::placeSubviews(const QRectF& bounds, const QList<QSizeF>& sizes, qreal spacing) {
    QList<QRectF> out;
    out.reserve(sizes.size());
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const QSizeF& s : sizes) {
        if (x > bounds.left() && x + s.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        out.append(QRectF(QPointF(x, y), s));
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    return out;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

// The caller owns the returned item; null for an index out of range ends a loop that takes items.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> FlowLayout::shownItems() const {
    // Hidden widgets take no place and no spacing.
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);
    return shown;
}

QList<QSizeF> FlowLayout::itemSizes() const {
    QList<QSizeF> sizes;
    for (QLayoutItem* item : shownItems()) sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const QSizeF s = sizeThatFits(qreal(width - m.left() - m.right()), itemSizes(), spacing_);
    return int(std::ceil(s.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QSizeF s = sizeThatFits(std::nullopt, itemSizes(), spacing_);
    // Rounded up because spacing may be fractional: 60.5 asks for 61.
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height()))).grownBy(contentsMargins());
}

QSize FlowLayout::minimumSize() const {
    // Any width will do (rows wrap, a lone wide item overflows); the height follows heightForWidth.
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRectF bounds = QRectF(rect).marginsRemoved(contentsMargins().toMarginsF());
    // Taken once, so that shown, sizes and frames keep the same index for the same item.
    const QList<QLayoutItem*> shown = shownItems();
    QList<QSizeF> sizes;
    for (QLayoutItem* item : shown) sizes.append(QSizeF(item->sizeHint()));
    const QList<QRectF> frames = placeSubviews(bounds, sizes, spacing_);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRectF& f = frames[i];
        // Only the position is rounded; the size stays the item's hint, so a fractional position
        // can't make it a pixel wider or narrower.
        shown[i]->setGeometry(QRect(QPoint(qRound(f.x()), qRound(f.y())), sizes[i].toSize()));
    }
}

}  // namespace orvelle::ui
