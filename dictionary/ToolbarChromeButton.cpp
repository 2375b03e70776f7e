/*
 * Sizes and paints a toolbar button made of an optional glyph, optional bars and an optional
 * title, in that order from left to right. The size hint and the painting use the same widths and
 * gaps, so a change to one must be made in the other.
 */
#include "dictionary/ToolbarChromeButton.h"

#include "ui/BarsIcon.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvelle::dictionary {

namespace {
QFont titleFont() { return ui::Font::system(13, QFont::Medium); }
}  // namespace

ToolbarChromeButton::ToolbarChromeButton(Content content, const QString& accessibleName, QWidget* parent)
    : ui::InteractiveButton({ui::InteractiveStyle::Hover::own, 8, {}}, parent), content_(std::move(content)) {
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::TabFocus);
}

QSize ToolbarChromeButton::labelSizeHint() const {
    // Padding of 12 on each side. Bars with a title 50.3 wide give 24 + 22 + 50.3 = 96.3, rounded
    // up to 97 so that the title is not cut.
    qreal width = 24;
    if (!content_.glyph.isEmpty()) width += ui::Glyphs::symbolSide(13);
    // The gap of 6 after the bars is counted even without a title.
    if (!content_.bars.isEmpty()) width += 16 + 6;
    if (!content_.title.isEmpty()) width += QFontMetricsF(titleFont()).horizontalAdvance(content_.title);
    return QSize(int(std::ceil(width)), 34);
}

void ToolbarChromeButton::paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) {
    const bool hover = isHovering();
    const QRectF plateRect = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(plateRect, 8), hover ? plateHover : plate);
    p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(plateRect, 1), 8), QPen(hover ? edgeHover : edge, 1));
    // Starts after the left padding; each part that is present moves x on by its own width.
    qreal x = rect.left() + 12;
    if (!content_.glyph.isEmpty()) {
        const qreal side = ui::Glyphs::symbolSide(13);
        ui::Glyphs::paint(p, content_.glyph, QRectF(x, rect.center().y() - side / 2, side, side), ui::Theme::inkSubdued, QFont::DemiBold);
        x += side;
    }
    if (!content_.bars.isEmpty()) {
        ui::BarsIcon::paint(p, QRectF(x, rect.center().y() - 8, 16, 16), content_.bars, content_.barsAlignment);
        x += 16 + 6;
    }
    if (!content_.title.isEmpty()) {
        p.setFont(titleFont());
        p.setPen(ui::Theme::ink);
        // The text box runs to the right edge, past the padding, which leaves some slack for the
        // title.
        p.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, content_.title);
    }
}

}  // namespace orvelle::dictionary
