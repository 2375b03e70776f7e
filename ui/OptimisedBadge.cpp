/*
 * Draws a fixed-size capsule with a glyph and a label, and reports the room it needs. sizeHint()
 * and paintEvent() use the same constants, so the parts fit the hinted size. The static width() is
 * a separate, cached measure for callers that reserve space without having a badge.
 */
#include "ui/OptimisedBadge.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvelle::ui {

namespace {
// Across the badge: 7 before the glyph, 10.208 of glyph, 4 of gap, then the label and 8 after it.
constexpr qreal glyphWidth = 10.208, glyphHeight = 12, gap = 4, leading = 7, trailing = 8, badgeHeight = 22;

QFont labelFont() { return Font::system(12, QFont::Medium); }
qreal labelWidth() { return QFontMetricsF(labelFont()).horizontalAdvance(OptimisedBadge::label); }
}  // namespace

const QString OptimisedBadge::label = QStringLiteral("Optimized");

OptimisedBadge::OptimisedBadge(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // One element for assistive tools, read as its label; the glyph is decoration.
    setAccessibleName(label);
}

// Only the label is rounded here, while sizeHint() rounds the whole sum. A label 51.01 wide gives
// 82 here but 81 there.
qreal OptimisedBadge::widthFor(qreal measured) { return std::ceil(measured) + 22 + 8; }

qreal OptimisedBadge::width() {
    static const qreal once = widthFor(labelWidth());  // thread-safe, computed by the first reader
    return once;
}

QSize OptimisedBadge::sizeHint() const {
    return QSize(int(std::ceil(leading + glyphWidth + gap + labelWidth() + trailing)), int(badgeHeight));
}

void OptimisedBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // QWidget:: is needed because the static width() hides the inherited one. A widget taller than
    // the badge keeps the capsule centred: at a height of 30 it starts at 4.
    const QRectF box(0, (QWidget::height() - badgeHeight) / 2, QWidget::width(), badgeHeight);
    p.fillPath(Drawing::capsule(box), ground);
    QColor border = tint;
    border.setAlphaF(0.3f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The path is inset for the pen, which is drawn centred on it and would otherwise spill over
    // the capsule's edge.
    p.drawPath(Drawing::capsule(Drawing::strokeInset(box, 1)));

    const qreal cy = box.center().y();
    Glyphs::paint(p, QStringLiteral("NotchMagicGlyph"), QRectF(leading, cy - glyphHeight / 2, glyphWidth, glyphHeight), tint);
    p.setFont(labelFont());
    p.setPen(tint);
    // The label starts at 7 + 10.208 + 4 = 21.208.
    const qreal x = leading + glyphWidth + gap;
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

}  // namespace orvelle::ui
