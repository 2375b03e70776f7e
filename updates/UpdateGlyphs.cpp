/*
 * Draws the update symbols with QPainter, in the largest centred square that fits the given box.
 * The entry point picks a branch by name and saves the painter's state around it, so the branches
 * and the arc helper can change pen and brush without restoring them. Insets and stroke widths are
 * fractions of the square's side, which lets one set of numbers serve different sizes.
 */
#include "updates/UpdateGlyphs.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvelle::updates::UpdateGlyphs {
namespace {

// A 30 by 20 box at the origin gives a 20 by 20 square starting at (5, 0).
QRectF square(const QRectF& box) {
    const qreal side = std::min(box.width(), box.height());
    return QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

// One arc of the circle with an arrowhead at its end.
void arcWithHead(QPainter& p, const QRectF& circle, qreal startDeg, qreal spanDeg, const QColor& color, qreal width) {
    QPainterPath arc;
    // Without this move, arcTo would first draw a line from the path's origin to the start of the
    // arc.
    arc.arcMoveTo(circle, startDeg);
    arc.arcTo(circle, startDeg, spanDeg);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    const qreal end = qDegreesToRadians(startDeg + spanDeg);
    // Qt measures arc angles counter-clockwise while y grows downwards, hence the minus before the
    // sine. Start 20 and span 140 end at 160 degrees, left of the centre and above it.
    const QPointF tip(circle.center().x() + circle.width() / 2 * std::cos(end),
                      circle.center().y() - circle.height() / 2 * std::sin(end));
    // The head points along the arc (counter-clockwise in screen terms for a positive span).
    const QPointF along(-std::sin(end) * (spanDeg > 0 ? 1 : -1), -std::cos(end) * (spanDeg > 0 ? 1 : -1));
    const QPointF across(along.y(), -along.x());
    const qreal s = circle.width() * 0.22;
    QPainterPath head;
    head.moveTo(tip + along * s);
    head.lineTo(tip + across * s * 0.8);
    head.lineTo(tip - across * s * 0.8);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
}

}  // namespace

void paint(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sq = square(box);
    if (name == QLatin1String("exclamationmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(sq);
        ui::Glyphs::paint(p, QStringLiteral("exclamationmark"), sq.adjusted(sq.width() * 0.25, sq.height() * 0.2,
                                                                       -sq.width() * 0.25, -sq.height() * 0.2),
                      Qt::white, QFont::Bold);
    } else if (name == QLatin1String("arrow.triangle.2.circlepath")) {
        const qreal w = sq.width() * 0.12;
        // The inset leaves room for the arrowheads, which are wider than the stroke: a side of 20
        // gives w 2.4, an inset of 3.6 and a circle 12.8 across.
        const QRectF circle = sq.adjusted(w * 1.5, w * 1.5, -w * 1.5, -w * 1.5);
        // The two arcs lie half a turn apart, 20 to 160 and 200 to 340 degrees, and their heads
        // point into the 40-degree gaps.
        arcWithHead(p, circle, 20, 140, color, w);
        arcWithHead(p, circle, 200, 140, color, w);
    } else if (name == QLatin1String("AppIcon")) {
        // qGuiApp is null until an application object exists; the null icon then leads to the
        // drawn mark.
        const QIcon icon = qGuiApp ? qGuiApp->windowIcon() : QIcon();
        if (!icon.isNull()) {
            icon.paint(&p, sq.toRect());
        } else {
            p.fillPath(ui::Drawing::continuousRect(sq, sq.width() * 0.225), ui::Theme::inkStrong);
            const QRectF inner = sq.adjusted(sq.width() * 0.3, sq.height() * 0.22, -sq.width() * 0.3, -sq.height() * 0.22);
            p.setPen(QPen(ui::Theme::accent, sq.width() * 0.07, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(inner.adjusted(inner.width() * 0.2, 0, -inner.width() * 0.2, -inner.height() * 0.35),
                              inner.width() * 0.3, inner.width() * 0.3);
            // The arc's ellipse ends at 0.8 of the inner height, so y is its lowest point and the
            // stem starts there.
            const qreal y = inner.bottom() - inner.height() * 0.2;
            // drawArc counts in sixteenths of a degree.
            p.drawArc(QRectF(inner.left(), inner.top() + inner.height() * 0.2, inner.width(), inner.height() * 0.6),
                      200 * 16, 140 * 16);
            p.drawLine(QPointF(inner.center().x(), y), QPointF(inner.center().x(), inner.bottom()));
        }
    }
    p.restore();
}

}  // namespace orvelle::updates::UpdateGlyphs
