#include "dictionary/ToolbarChromeButton.h"

#include "ui/BarsIcon.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvelle {

namespace {
QFont titleFont() { return Font::system(13, QFont::Medium); }
}  // namespace

ToolbarChromeButton::ToolbarChromeButton(Content content, const QString& accessibleName, QWidget* parent)
    : InteractiveButton({InteractiveStyle::Hover::own, 8, {}}, parent), content_(std::move(content)) {
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::TabFocus);
}

QSize ToolbarChromeButton::labelSizeHint() const {
    qreal width = 24;
    if (!content_.glyph.isEmpty()) width += Glyphs::symbolSide(13);
    if (!content_.bars.isEmpty()) width += 16 + 6;
    if (!content_.title.isEmpty()) width += QFontMetricsF(titleFont()).horizontalAdvance(content_.title);
    return QSize(int(std::ceil(width)), 34);
}

void ToolbarChromeButton::paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) {
    const bool hover = isHovering();
    const QRectF plateRect = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(plateRect, 8), hover ? plateHover : plate);
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(plateRect, 1), 8), QPen(hover ? edgeHover : edge, 1));
    qreal x = rect.left() + 12;
    if (!content_.glyph.isEmpty()) {
        const qreal side = Glyphs::symbolSide(13);
        Glyphs::paint(p, content_.glyph, QRectF(x, rect.center().y() - side / 2, side, side), Theme::inkSubdued, QFont::DemiBold);
        x += side;
    }
    if (!content_.bars.isEmpty()) {
        BarsIcon::paint(p, QRectF(x, rect.center().y() - 8, 16, 16), content_.bars, content_.barsAlignment);
        x += 16 + 6;
    }
    if (!content_.title.isEmpty()) {
        p.setFont(titleFont());
        p.setPen(Theme::ink);
        p.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, content_.title);
    }
}

}  // namespace orvelle
