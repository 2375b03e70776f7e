/*
 * Measures and paints a box around an icon and a text. The size hint, the height for a width and
 * the painted rectangle all come from boxSize(), so they agree with one another. Widget sizes
 * include the shadow's outset while boxSize() works without it, so callers take the outset off the
 * width going in or add it to the size coming out.
 */
#include "ui/WarningBanner.h"

#include "ui/AccessibleRole.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/Outset.h"
#include "ui/Theme.h"

#include <QPainter>

#include <cmath>

namespace orvelle::ui {

namespace {
constexpr qreal sidePadding = 14, verticalPadding = 10, spacing = 10, radius = 10;
const Drawing::Shadow shadow{Theme::shadowRaised, 6, QPointF(0, 3)};
qreal iconSide() { return Glyphs::symbolSide(12); }

}  // namespace

WarningBanner::WarningBanner(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text, Font::system(12.5)) {
    AccessibleRole::assign(staticMetaObject, QAccessible::StaticText);
    setAccessibleName(text);
    // Not fixed vertically: a fixed policy would cap the height at the one-line size hint, whatever the
    // height for the width given.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The shadow is drawn in an outset, so the layout places the box itself.
    const QMargins bleed = Drawing::shadowBleed(shadow);
    Outset::apply(this, bleed);
    // The limit holds for the whole widget, so the side margins are added to let the box itself
    // reach its full width.
    setMaximumWidth(int(maxWidth) + bleed.left() + bleed.right());
}

qreal WarningBanner::textWidth(qreal boxWidth) const {
    // A box 200 wide leaves 200 - 28 - 10 = 162 less the icon's side; one too narrow for its
    // padding gives 0, never a negative width.
    return std::max<qreal>(0, boxWidth - 2 * sidePadding - iconSide() - spacing);
}

QSizeF WarningBanner::boxSize(qreal width) const {
    // Rounding up keeps a text at its natural width from wrapping for want of a fraction, once
    // textWidth() takes the same parts off again.
    const qreal natural = std::ceil(text_.idealWidth()) + 2 * sidePadding + iconSide() + spacing;
    const qreal w = std::min({natural, width, maxWidth});
    const qreal textHeight = text_.sizeForWidth(textWidth(w)).height();
    // The taller of text and icon decides: a text of 30 beside a smaller icon gives 30 + 20 = 50.
    return QSizeF(w, std::ceil(std::max(textHeight, iconSide()) + 2 * verticalPadding));
}

QSize WarningBanner::sizeHint() const {
    const QSizeF box = boxSize(maxWidth);
    return QSize(int(std::ceil(box.width())), int(box.height())).grownBy(Outset::of(this));
}

int WarningBanner::heightForWidth(int width) const {
    const QMargins bleed = Outset::of(this);
    return int(boxSize(width - bleed.left() - bleed.right()).height()) + bleed.top() + bleed.bottom();
}

QRectF WarningBanner::box() const {
    const QRectF area = QRectF(rect()).marginsRemoved(Outset::of(this).toMarginsF());
    const QSizeF size = boxSize(area.width());
    // Centred across but kept at the top: a box of 520 in an area of 600 starts 40 in.
    return QRectF(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(), size.height());
}

void WarningBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = box();
    Drawing::drawShadow(p, b, radius, shadow);
    p.fillPath(Drawing::continuousRect(b, radius), fill);
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(b, 1), radius), QPen(stroke, 1));

    const qreal tw = textWidth(b.width());
    const QSizeF text = text_.sizeForWidth(tw);
    const qreal side = iconSide();
    // Icon and text share this centre line, so the icon stands halfway down a wrapped text.
    const qreal cy = b.center().y();
    Glyphs::paint(p, QStringLiteral("exclamationmark.triangle.fill"),
                  QRectF(b.left() + sidePadding, cy - side / 2, side, side), ink);
    text_.paint(p, QPointF(b.left() + sidePadding + side + spacing, cy - text.height() / 2), tw, ink);
}

}  // namespace orvelle::ui
