/*
 * Draws the application's icons and small pictures as vector shapes, looked up by name.
 * Glyphs::paint finds the name in a table, picks the area to draw in, packs painter, area, colour
 * and line width into a Context and calls the entry's draw function. The draw functions give their
 * points as fractions of that area, so one drawing serves every size. They leave pens, brushes and
 * fonts set on the painter, and paint saves and restores its state around them. A new glyph needs
 * a draw function and a row in the table.
 */
#include "ui/Glyphs.h"

#include "ui/DictionaryIcon.h"
#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/Theme.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>
#include <functional>

namespace orvelle::ui {

namespace {

// What a draw function gets for one call. The painter is held by reference, so a second Context on
// a smaller box draws into the same picture; that is how the ticks inside discs and rings are
// made.
struct Context {
    QPainter& p;
    QRectF box;      // the square (symbols) or the whole rectangle (pictures)
    QColor color;
    qreal stroke;    // line width for line symbols
    // Maps fractions of the box to painter coordinates, with (0, 0) at the top left and y growing
    // downwards. In a 20 by 20 box placed at (10, 10), at(0.5, 0.25) is (20, 15).
    QPointF at(qreal x, qreal y) const { return {box.left() + x * box.width(), box.top() + y * box.height()}; }
};

using Draw = std::function<void(Context&)>;

// Line width as a share of the side, growing with the font weight. The tests run from the heaviest
// down, so a weight between two steps takes the lighter one's factor, and whatever is below Medium
// takes 0.1. A side of 16 gives 1.6 at Normal; a side of 8 would give 0.8 and is raised to 1,
// which keeps small symbols from fading.
qreal strokeFor(QFont::Weight weight, qreal side) {
    const qreal factor = weight >= QFont::Bold ? 0.16 : weight >= QFont::DemiBold ? 0.135 : weight >= QFont::Medium ? 0.115 : 0.1;
    return std::max<qreal>(1.0, side * factor);
}

// Round caps reach half the line width past a line's end points, so the fractions in the drawings
// have to leave that much room at the edges of the box.
QPen linePen(const Context& c) {
    QPen pen(c.color, c.stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// Strokes the points, given as fractions, as one connected line. The pen is handed to strokePath,
// so the painter's own pen is neither used nor changed: a caller that has set a thinner pen still
// gets the full c.stroke here, unless it passes a Context with a smaller stroke.
void polyline(Context& c, std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        const QPointF q = c.at(pt.x(), pt.y());
        if (first) path.moveTo(q);
        else path.lineTo(q);
        first = false;
    }
    c.p.strokePath(path, linePen(c));
}

// Builds the mark as a closed outline instead of painting it, so that callers can either fill it
// or cut it out of another shape. The heights are fractions of the box, but `width` is in painter
// units.
QPainterPath exclamation(const Context& c, qreal top, qreal bottom, qreal dotY, qreal width) {
    QPainterPath bar;
    bar.moveTo(c.at(0.5, top));
    bar.lineTo(c.at(0.5, bottom));
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // The round caps add half of `width` above `top` and below `bottom`, so the dot has to sit
    // lower than `bottom` suggests. In the triangle's 100 pixel box the width is 11: the bar ends
    // at 62 + 5.5 = 67.5 and the dot, of radius 6.82 around 77, starts at 70.2.
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath shape = stroker.createStroke(bar);
    shape.addEllipse(c.at(0.5, dotY), width * 0.62, width * 0.62);
    return shape.simplified();
}

// Also used on smaller boxes by checkmarkCircle, discTick and permCheck, so moving a point here
// moves the tick in all of them.
void checkmark(Context& c) { polyline(c, {{0.14, 0.54}, {0.40, 0.80}, {0.88, 0.22}}); }

// The thickness follows the font weight here, while the marks in the triangle and the amber disc
// scale with the box alone.
void exclamationmark(Context& c) { c.p.fillPath(exclamation(c, 0.12, 0.62, 0.88, c.stroke), c.color); }

void triangleFill(Context& c) {
    // A triangle with softened corners, the exclamation mark cut out of it.
    QPainterPath tri;
    tri.moveTo(c.at(0.5, 0.06));
    tri.lineTo(c.at(0.97, 0.90));
    tri.lineTo(c.at(0.03, 0.90));
    tri.closeSubpath();
    QPainterPathStroker round;
    // Half of this width falls outside the triangle, so each side moves out by 0.05 of the box:
    // the tip from 0.06 to 0.01 and the base from 0.90 to 0.95.
    round.setWidth(c.box.width() * 0.10);
    round.setJoinStyle(Qt::RoundJoin);
    // createStroke gives only the band along the edges; uniting it with the triangle fills the
    // middle, and the band's round joins become the soft corners.
    QPainterPath body = tri.united(round.createStroke(tri)).simplified();
    const QPainterPath mark = exclamation(c, 0.36, 0.62, 0.77, c.box.width() * 0.11);
    // The mark is a real hole, so whatever lies behind the glyph shows through it.
    c.p.fillPath(body.subtracted(mark), c.color);
}

void xmark(Context& c) {
    polyline(c, {{0.2, 0.2}, {0.8, 0.8}});
    polyline(c, {{0.8, 0.2}, {0.2, 0.8}});
}

void globe(Context& c) {
    // A circle with its equator, two parallels and a meridian ellipse.
    QPainter& p = c.p;
    const QRectF ring(c.at(0.08, 0.08), c.at(0.92, 0.92));
    const QPen pen = linePen(c);
    p.strokePath([&] { QPainterPath a; a.addEllipse(ring); return a; }(), pen);
    // The meridian shares the ring's top and bottom (0.08 and 0.92), so the two ellipses touch at
    // the poles; change both together.
    p.strokePath([&] { QPainterPath a; a.addEllipse(QRectF(c.at(0.32, 0.08), c.at(0.68, 0.92))); return a; }(), pen);
    polyline(c, {{0.08, 0.5}, {0.92, 0.5}});
    // At this height the ring's left side is at about x = 0.136. The line starts at 0.17, and its
    // round cap, 0.05 at normal weight, closes the gap without sticking out of the ring.
    polyline(c, {{0.17, 0.29}, {0.83, 0.29}});
    polyline(c, {{0.17, 0.71}, {0.83, 0.71}});
}

void chevronLeft(Context& c) { polyline(c, {{0.64, 0.12}, {0.30, 0.5}, {0.64, 0.88}}); }

void arrowClockwise(Context& c) {
    // An open circle from the top, clockwise almost all the way round, with the head at the top.
    const QRectF ring(c.at(0.14, 0.16), c.at(0.86, 0.88));
    QPainterPath arc;
    // Moves to the start of the arc first; without it arcTo would join the arc to the path's
    // origin by a straight line.
    arc.arcMoveTo(ring, 70);
    // Qt counts degrees counter-clockwise from three o'clock, so the arc runs from 70 round to
    // 370, which is 10, and the gap lies at the upper right. The 70 degree end is at about (0.62,
    // 0.18), next to the arrow's tip, so the angle and the tip have to move together.
    arc.arcTo(ring, 70, 300);
    c.p.strokePath(arc, linePen(c));
    QPainterPath head;
    const QPointF tip = c.at(0.60, 0.14);
    head.moveTo(c.at(0.44, 0.02));
    head.lineTo(tip);
    head.lineTo(c.at(0.44, 0.28));
    c.p.strokePath(head, linePen(c));
}

void checkmarkCircle(Context& c) {
    QPen pen = linePen(c);
    pen.setWidthF(c.stroke * 0.8);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    // Half of the ring's own pen (0.8 / 2 = 0.4 of the stroke) plus a small margin keeps the ring
    // inside the box. With a 20 pixel box and a stroke of 2 the inset is 0.8 + 0.8 = 1.6, and the
    // ring's outer edge stays 0.8 from the box.
    const qreal inset = c.stroke * 0.4 + c.box.width() * 0.04;
    c.p.drawEllipse(c.box.adjusted(inset, inset, -inset, -inset));
    // The thinner stroke goes into the Context because the tick is drawn by polyline, which
    // ignores the pen set above.
    Context small{c.p, c.box.adjusted(c.box.width() * 0.22, c.box.height() * 0.24, -c.box.width() * 0.22, -c.box.height() * 0.2),
                  c.color, c.stroke * 0.8};
    checkmark(small);
}

// Prepares the painter for drawPath and drawEllipse, which use its current pen and brush. Without
// NoBrush, a brush the caller had set would fill the outlines.
void strokeOnly(Context& c) {
    c.p.setPen(linePen(c));
    c.p.setBrush(Qt::NoBrush);
}



void mic(Context& c) {
    strokeOnly(c);
    c.p.drawPath(Drawing::capsule(QRectF(c.at(0.35, 0.08), c.at(0.65, 0.60))));
    QPainterPath cup;
    cup.moveTo(c.at(0.22, 0.44));
    cup.cubicTo(c.at(0.22, 0.84), c.at(0.78, 0.84), c.at(0.78, 0.44));
    c.p.strokePath(cup, linePen(c));
    // The cup's lowest point is at 0.25 * 0.44 + 0.75 * 0.84 = 0.74, so a stem from 0.76 meets its
    // stroke. Changing the curve's control points moves that place.
    polyline(c, {{0.5, 0.76}, {0.5, 0.92}});
}

void person(Context& c) {
    strokeOnly(c);
    c.p.drawEllipse(QRectF(c.at(0.34, 0.10), c.at(0.66, 0.42)));
    QPainterPath body;
    body.moveTo(c.at(0.16, 0.90));
    body.cubicTo(c.at(0.18, 0.56), c.at(0.82, 0.56), c.at(0.84, 0.90));
    // Closing the path draws the base line under the shoulders; homeNavYou leaves that side open.
    body.closeSubpath();
    c.p.drawPath(body);
}

void desktopComputer(Context& c) {
    strokeOnly(c);
    c.p.drawPath(Drawing::continuousRect(QRectF(c.at(0.08, 0.14), c.at(0.92, 0.68)), c.box.width() * 0.06));
    polyline(c, {{0.5, 0.68}, {0.5, 0.84}});
    polyline(c, {{0.32, 0.86}, {0.68, 0.86}});
}

void book(Context& c) {
    QPainterPath pages;
    // The outline starts at the top of the spine, goes round the left page and then the right one,
    // and ends where it began, so no closing line is needed.
    pages.moveTo(c.at(0.5, 0.26));
    pages.cubicTo(c.at(0.38, 0.16), c.at(0.20, 0.16), c.at(0.08, 0.20));
    pages.lineTo(c.at(0.08, 0.84));
    pages.cubicTo(c.at(0.20, 0.80), c.at(0.38, 0.80), c.at(0.5, 0.90));
    pages.cubicTo(c.at(0.62, 0.80), c.at(0.80, 0.80), c.at(0.92, 0.84));
    pages.lineTo(c.at(0.92, 0.20));
    pages.cubicTo(c.at(0.80, 0.16), c.at(0.62, 0.16), c.at(0.5, 0.26));
    c.p.strokePath(pages, linePen(c));
    polyline(c, {{0.5, 0.26}, {0.5, 0.88}});
}

void chevronRight(Context& c) { polyline(c, {{0.36, 0.12}, {0.70, 0.5}, {0.36, 0.88}}); }

void infoCircle(Context& c) {
    strokeOnly(c);
    // The pen is centred on the circle, so half a stroke of inset puts its outer edge exactly on
    // the box: with a stroke of 2 in a 20 pixel box the circle runs from 1 to 19 and the paint
    // from 0 to 20.
    const qreal inset = c.stroke / 2;
    c.p.drawEllipse(c.box.adjusted(inset, inset, -inset, -inset));
    polyline(c, {{0.5, 0.46}, {0.5, 0.74}});
    // Without a pen the dot is exactly 0.7 of a stroke in radius; the outline would add another
    // half stroke.
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.color);
    c.p.drawEllipse(c.at(0.5, 0.30), c.stroke * 0.7, c.stroke * 0.7);
}

void signOutArrow(Context& c) {
    // The door frame is left open on the right between 0.22 and 0.78, where the arrow passes out
    // at 0.5.
    polyline(c, {{0.56, 0.22}, {0.56, 0.10}, {0.12, 0.10}, {0.12, 0.90}, {0.56, 0.90}, {0.56, 0.78}});
    polyline(c, {{0.36, 0.5}, {0.92, 0.5}});
    polyline(c, {{0.76, 0.34}, {0.92, 0.5}, {0.76, 0.66}});
}


// `r` is the distance from the centre to each tip. The result is only a path, so callers can join
// several stars and choose the fill.
QPainterPath sparkle(QPointF centre, qreal r) {
    // A four-pointed star with concave sides.
    QPainterPath p;
    // The control points lie this close to the centre and pull each side inwards. With r = 10 they
    // are 1.8 away on each axis, and a side's midpoint comes to (3.4, 3.4) where a straight side
    // would pass (5, 5). A smaller factor makes the star thinner.
    const qreal w = r * 0.18;
    p.moveTo(centre.x(), centre.y() - r);
    p.quadTo(centre.x() + w, centre.y() - w, centre.x() + r, centre.y());
    p.quadTo(centre.x() + w, centre.y() + w, centre.x(), centre.y() + r);
    p.quadTo(centre.x() - w, centre.y() + w, centre.x() - r, centre.y());
    p.quadTo(centre.x() - w, centre.y() - w, centre.x(), centre.y() - r);
    p.closeSubpath();
    return p;
}

void notchMagicGlyph(Context& c) {
    const QRectF b = c.box;
    // Centre and radius fit together: 0.42 - 0.42 touches the left edge and 0.58 + 0.42 the
    // bottom, as the small star touches the top and the right. Both radii come from the width, so
    // this holds for a square box only, and paint does not square the box of a picture.
    QPainterPath path = sparkle(QPointF(b.left() + b.width() * 0.42, b.top() + b.height() * 0.58), b.width() * 0.42);
    path.addPath(sparkle(QPointF(b.left() + b.width() * 0.82, b.top() + b.height() * 0.18), b.width() * 0.18));
    c.p.fillPath(path, c.color);
}

// The opacity replaces the colour's own alpha and is not multiplied with it. The colour is taken
// by value, so the theme's constant stays as it is.
QColor faded(QColor c, qreal opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

void authGlow(Context& c, bool raised) {
    // A soft glow rising from the bottom edge: a wide ellipse of colour fading out upwards and sideways.
    const QRectF b = c.box;
    const QColor core = raised ? Theme::orbCoreRaised : Theme::orbCore;
    const QColor edge = raised ? Theme::orbEdgeRaised : Theme::orbEdge;
    QRadialGradient g(QPointF(b.center().x(), b.bottom()), b.width() * 0.5);
    g.setColorAt(0, faded(core, raised ? 0.55 : 0.45));
    g.setColorAt(0.45, faded(edge, raised ? 0.28 : 0.2));
    g.setColorAt(1, faded(edge, 0));
    c.p.save();
    // Squash the circle of the gradient to the box's height so the glow fills its frame.
    c.p.translate(b.center().x(), b.bottom());
    // The scaling is done around the middle of the bottom edge, which therefore stays in place. A
    // box of 200 by 50 has a gradient radius of 100 and a factor of 50 / 100 = 0.5, so the 100
    // high rectangle filled below ends up 50 high. The lower limit of 1 keeps a very narrow box
    // from dividing by almost nothing.
    c.p.scale(1, b.height() / std::max<qreal>(1, b.width() * 0.5));
    c.p.translate(-b.center().x(), -b.bottom());
    c.p.fillRect(QRectF(b.left(), b.bottom() - b.width() * 0.5, b.width(), b.width() * 0.5), g);
    c.p.restore();
}

void minus(Context& c) { polyline(c, {{0.2, 0.5}, {0.8, 0.5}}); }

void chevronDown(Context& c) { polyline(c, {{0.14, 0.34}, {0.5, 0.68}, {0.86, 0.34}}); }

void chevronUp(Context& c) { polyline(c, {{0.14, 0.66}, {0.5, 0.32}, {0.86, 0.66}}); }

void magnifyingGlass(Context& c) {
    QPen pen = linePen(c);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    c.p.drawEllipse(QRectF(c.at(0.1, 0.1), c.at(0.68, 0.68)));
    // The lens has its centre at 0.39 and a radius of 0.29, so its edge on the diagonal is at
    // about 0.595. The handle starts just outside it, and the strokes cover the rest.
    polyline(c, {{0.62, 0.62}, {0.9, 0.9}});
}

void docOnDoc(Context& c) {
    // Two sheets, the front one lower right of the back one.
    QPen pen = linePen(c);
    pen.setWidthF(c.stroke * 0.85);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    const qreal r = c.box.width() * 0.1;
    c.p.drawPath(Drawing::continuousRect(QRectF(c.at(0.34, 0.3), c.at(0.86, 0.92)), r));
    // The front sheet is outlined and not filled, so it hides nothing: the back sheet is drawn as
    // an open line that leaves out the part behind the front one.
    QPainterPath back;
    back.moveTo(c.at(0.24, 0.7));
    back.lineTo(c.at(0.2, 0.7));
    // The negative sweep turns clockwise, from the bottom of the small circle (270 degrees) to its
    // left side (180), and so rounds the lower left corner.
    back.arcTo(QRectF(c.at(0.14, 0.62), c.at(0.26, 0.74)), 270, -90);
    back.lineTo(c.at(0.14, 0.14));
    back.lineTo(c.at(0.62, 0.08));
    back.lineTo(c.at(0.66, 0.2));
    c.p.drawPath(back);
}

void trash(Context& c) {
    QPen pen = linePen(c);
    // Only the can is drawn with this thinner pen; lid, handle and ribs go through polyline at the
    // full stroke.
    pen.setWidthF(c.stroke * 0.85);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    polyline(c, {{0.12, 0.22}, {0.88, 0.22}});
    polyline(c, {{0.38, 0.22}, {0.4, 0.1}, {0.6, 0.1}, {0.62, 0.22}});
    QPainterPath can;
    // The can is left open at the top, where the lid's line at 0.22 closes it.
    can.moveTo(c.at(0.22, 0.22));
    can.lineTo(c.at(0.28, 0.9));
    can.lineTo(c.at(0.72, 0.9));
    can.lineTo(c.at(0.78, 0.22));
    c.p.drawPath(can);
    polyline(c, {{0.42, 0.38}, {0.43, 0.74}});
    polyline(c, {{0.58, 0.38}, {0.57, 0.74}});
}

void macWindow(Context& c) {
    QPen pen = linePen(c);
    pen.setWidthF(c.stroke * 0.85);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    c.p.drawPath(Drawing::continuousRect(QRectF(c.at(0.08, 0.16), c.at(0.92, 0.84)), c.box.width() * 0.12));
    polyline(c, {{0.08, 0.34}, {0.92, 0.34}});
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.color);
    const qreal d = c.box.width() * 0.06;
    // 0.25 is the middle of the title bar, which runs from 0.16 to 0.34.
    for (qreal x : {0.2, 0.3, 0.4}) c.p.drawEllipse(c.at(x, 0.25), d, d);
}

void clockArrowCirclepath(Context& c) {
    // A circle open at the upper left with an arrow head, and clock hands inside.
    const QRectF ring(c.at(0.1, 0.1), c.at(0.9, 0.9));
    QPainterPath arc;
    arc.arcMoveTo(ring, 150);
    // The negative sweep goes clockwise from 150 degrees over the top and the right to -150, which
    // is 210, and leaves the gap on the left between the two. The arc starts at about (0.15,
    // 0.30), where the middle point of the arrow head below sits.
    arc.arcTo(ring, 150, -300);
    c.p.strokePath(arc, linePen(c));
    polyline(c, {{0.04, 0.22}, {0.15, 0.32}, {0.27, 0.2}});
    polyline(c, {{0.5, 0.3}, {0.5, 0.52}, {0.64, 0.62}});
}

void homeInfo(Context& c) {
    // A ring with an "i".
    QPen pen = linePen(c);
    // The sizes here come from the box and not from c.stroke, so the font weight does not change
    // this icon.
    pen.setWidthF(std::max<qreal>(1, c.box.width() * 0.09));
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    c.p.drawEllipse(QRectF(c.at(0.06, 0.06), c.at(0.94, 0.94)));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.color);
    c.p.drawEllipse(c.at(0.5, 0.3), c.box.width() * 0.07, c.box.width() * 0.07);
    // The corner radius is half of the bar's width of 0.1, which makes both of its ends round.
    c.p.drawRoundedRect(QRectF(c.at(0.45, 0.42), c.at(0.55, 0.76)), c.box.width() * 0.05, c.box.width() * 0.05);
}

void plus(Context& c) {
    polyline(c, {{0.5, 0.18}, {0.5, 0.82}});
    polyline(c, {{0.18, 0.5}, {0.82, 0.5}});
}

void puzzlePiece(Context& c) {
    // A square piece with a knob on the top and on the right.
    QPainterPath piece;
    piece.addRoundedRect(QRectF(c.at(0.12, 0.3), c.at(0.72, 0.9)), c.box.width() * 0.08, c.box.width() * 0.08);
    piece.addEllipse(c.at(0.42, 0.24), c.box.width() * 0.12, c.box.width() * 0.12);
    piece.addEllipse(c.at(0.78, 0.6), c.box.width() * 0.12, c.box.width() * 0.12);
    // Each knob reaches into the square: the top one spans 0.12 to 0.36 and the square begins at
    // 0.3. A path fills by the odd-even rule unless told otherwise, which would leave those
    // overlaps empty, so simplified() merges the outlines first.
    c.p.fillPath(piece.simplified(), c.color);
}

// A white tick on a disc of `ground`.
void discTick(Context& c, const QColor& ground) {
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(ground);
    c.p.drawEllipse(c.box);
    // The tick is always white and at least 1.2 wide, whatever tint and weight paint was given: a
    // 10 pixel disc would get 1.0 and is raised to 1.2, a 16 pixel one gets 1.6.
    Context tick{c.p, c.box.adjusted(c.box.width() * 0.24, c.box.height() * 0.26, -c.box.width() * 0.24, -c.box.height() * 0.22),
                 Qt::white, std::max<qreal>(1.2, c.box.width() * 0.1)};
    checkmark(tick);
}

void homeCheck(Context& c) { discTick(c, Theme::successBright); }

void homeNavHome(Context& c) {
    QPen pen = linePen(c);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    QPainterPath house;
    house.moveTo(c.at(0.12, 0.46));
    house.lineTo(c.at(0.5, 0.12));
    house.lineTo(c.at(0.88, 0.46));
    // The second moveTo starts the walls as a line of their own. At x = 0.22 the roof is at about
    // y = 0.37, so walls from 0.38 meet its stroke and the eaves stand out by 0.1 on each side.
    house.moveTo(c.at(0.22, 0.38));
    house.lineTo(c.at(0.22, 0.88));
    house.lineTo(c.at(0.78, 0.88));
    house.lineTo(c.at(0.78, 0.38));
    c.p.drawPath(house);
    polyline(c, {{0.42, 0.88}, {0.42, 0.62}, {0.58, 0.62}, {0.58, 0.88}});
}

void homeNavYou(Context& c) {
    QPen pen = linePen(c);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    c.p.drawEllipse(QRectF(c.at(0.32, 0.1), c.at(0.68, 0.46)));
    QPainterPath body;
    body.moveTo(c.at(0.14, 0.9));
    body.cubicTo(c.at(0.16, 0.6), c.at(0.84, 0.6), c.at(0.86, 0.9));
    c.p.drawPath(body);
}

void homeBrandMark(Context& c) {
    // Three rounded bars of a voice wave, in the brand's ink and orange.
    const QRectF b = c.box;
    const qreal w = b.width() * 0.18;
    const qreal heights[] = {0.5, 1.0, 0.7};
    const QColor colours[] = {Theme::inkStrong, Theme::accentGlow, Theme::inkStrong};
    for (int i = 0; i < 3; ++i) {
        const qreal h = b.height() * heights[i];
        // The bars start at 0.08, 0.40 and 0.72 of the width, and each is centred on the middle
        // line. In a box 20 high they are 10, 20 and 14 tall.
        const QRectF bar(b.left() + b.width() * (0.08 + i * 0.32), b.center().y() - h / 2, w, h);
        c.p.fillPath(Drawing::capsule(bar), colours[i]);
    }
}

void homeWordmark(Context& c) {
    // The size follows the height alone (a height of 20 gives 19 pixels), so the caller has to
    // give a box wide enough for the word.
    QFont font = Font::system(c.box.height() * 0.95, QFont::DemiBold);
    // Absolute spacing is in pixels and does not scale: the letters move together by 0.3 at every
    // size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    c.p.setFont(font);
    c.p.setPen(Theme::inkStrong);
    c.p.drawText(c.box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orvelle"));
}

// A white letter on a coloured tile; the tint and weight given to paint have no effect. In a 32
// pixel box the letter is 17.92 pixels, a fractional size that Font::system keeps.
void connectorLogo(Context& c, QColor ground, const QString& letter) {
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(ground);
    c.p.drawPath(Drawing::continuousRect(c.box, c.box.width() * 0.26));
    c.p.setPen(Qt::white);
    c.p.setFont(Font::system(c.box.height() * 0.56, QFont::Bold));
    c.p.drawText(c.box, Qt::AlignCenter, letter);
}

void arrowDown(Context& c) {
    polyline(c, {{0.5, 0.12}, {0.5, 0.86}});
    polyline(c, {{0.18, 0.56}, {0.5, 0.88}, {0.82, 0.56}});
}

void calendar(Context& c) {
    QPen pen = linePen(c);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    c.p.drawPath(Drawing::continuousRect(QRectF(c.at(0.08, 0.16), c.at(0.92, 0.90)), c.box.width() * 0.14));
    polyline(c, {{0.08, 0.36}, {0.92, 0.36}});
    polyline(c, {{0.30, 0.06}, {0.30, 0.22}});
    polyline(c, {{0.70, 0.06}, {0.70, 0.22}});
    // The dots are filled without a pen, so that the outline's stroke does not make them larger.
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.color);
    for (qreal y : {0.52, 0.72})
        for (qreal x : {0.30, 0.50, 0.70}) c.p.drawEllipse(c.at(x, y), c.box.width() * 0.045, c.box.width() * 0.045);
}

void folderFill(Context& c) {
    QPainterPath path;
    path.moveTo(c.at(0.04, 0.26));
    path.lineTo(c.at(0.04, 0.84));
    path.lineTo(c.at(0.96, 0.84));
    path.lineTo(c.at(0.96, 0.32));
    path.lineTo(c.at(0.48, 0.32));
    path.lineTo(c.at(0.40, 0.18));
    path.lineTo(c.at(0.08, 0.18));
    path.closeSubpath();
    QPainterPathStroker round;
    round.setWidth(c.box.width() * 0.08);
    round.setJoinStyle(Qt::RoundJoin);
    // The round joins soften the corners and push each edge out by 0.04, which is why the points
    // stop at 0.04 and 0.96: the finished folder just reaches the sides of the box.
    c.p.fillPath(path.united(round.createStroke(path)).simplified(), c.color);
}

void permCheck(Context& c) {
    // A tick in a ring; a template picture that takes the tint.
    QPen pen(c.color, std::max<qreal>(1.0, c.box.width() * 0.1));
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    // Half a pen width of inset on each side keeps the whole ring inside the box.
    c.p.drawEllipse(c.box.adjusted(pen.widthF() / 2, pen.widthF() / 2, -pen.widthF() / 2, -pen.widthF() / 2));
    Context tick{c.p, c.box.adjusted(c.box.width() * 0.26, c.box.height() * 0.28, -c.box.width() * 0.26, -c.box.height() * 0.26),
                 c.color, std::max<qreal>(1.0, c.box.width() * 0.1)};
    checkmark(tick);
}

void onbOrb(Context& c) {
    // A warm glass sphere: an orange core, a pale rim and a soft highlight.
    const QRectF b = c.box;
    // Half of the shorter side keeps the ball round and centred, even in a box that is not square.
    const qreal r = std::min(b.width(), b.height()) / 2;
    const QPointF centre = b.center();
    // The gradient's centre is moved to the upper left by about 0.39 r. The opposite edge of the
    // ball is then 0.39 + 0.96 = 1.35 r away, past the gradient's 1.25 r, so the lower right ends
    // in the plain edge colour.
    QRadialGradient body(centre + QPointF(-r * 0.25, -r * 0.3), r * 1.25);
    body.setColorAt(0, Theme::ballLight);
    body.setColorAt(0.45, Theme::ballMid);
    body.setColorAt(0.85, Theme::ballDeep);
    body.setColorAt(1, Theme::ballEdge);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(body);
    c.p.drawEllipse(centre, r * 0.96, r * 0.96);
    QRadialGradient shine(centre + QPointF(-r * 0.32, -r * 0.42), r * 0.5);
    shine.setColorAt(0, Theme::ballShine);
    shine.setColorAt(1, Theme::whiteClear);
    c.p.setBrush(shine);
    // The highlight fills the same disc as the body, so it cannot spill over the ball's edge.
    c.p.drawEllipse(centre, r * 0.96, r * 0.96);
    c.p.setBrush(Qt::NoBrush);
    c.p.setPen(QPen(Theme::ballRim, r * 0.04));
    // The rim's pen is 0.04 r wide around 0.94 r, so it covers 0.92 to 0.96 and ends flush with
    // the ball. Change the three factors together.
    c.p.drawEllipse(centre, r * 0.94, r * 0.94);
}

void onbStepMagic(Context& c) {
    // The optimise button as it stands in the strip: a sparkle in the strip's dark.
    c.p.fillPath(sparkle(QPointF(c.box.left() + c.box.width() * 0.45, c.box.top() + c.box.height() * 0.6), c.box.width() * 0.45),
                 Theme::ink);
    c.p.fillPath(sparkle(QPointF(c.box.left() + c.box.width() * 0.85, c.box.top() + c.box.height() * 0.2), c.box.width() * 0.2),
                 Theme::ink);
}

// The finish button as it stands in the strip.
void onbStepCheck(Context& c) { discTick(c, Theme::ink); }

void onbJustSayItHero(Context& c) {
    // A dusk scene behind the white sentence: a deep blue-violet ground with two warm glows.
    const QRectF b = c.box;
    // The ground has to be painted first: it covers the whole box, and the two glows are laid over
    // it. Past its radius a gradient goes on in its last colour, so each glow can fill the whole
    // box without a visible border.
    QLinearGradient ground(b.topLeft(), b.bottomRight());
    ground.setColorAt(0, Theme::duskTop);
    ground.setColorAt(0.55, Theme::duskMiddle);
    ground.setColorAt(1, Theme::duskBottom);
    c.p.fillRect(b, ground);
    QRadialGradient glow(QPointF(b.left() + b.width() * 0.78, b.top() + b.height() * 0.7), b.width() * 0.32);
    glow.setColorAt(0, Theme::duskGlow);
    glow.setColorAt(1, Theme::duskGlowClear);
    c.p.fillRect(b, glow);
    QRadialGradient cool(QPointF(b.left() + b.width() * 0.12, b.top() + b.height() * 0.15), b.width() * 0.28);
    cool.setColorAt(0, Theme::duskCool);
    cool.setColorAt(1, Theme::duskCoolClear);
    c.p.fillRect(b, cool);
}

void battery100(Context& c) {
    QPen pen = linePen(c);
    pen.setWidthF(c.stroke * 0.7);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    const QRectF body(c.at(0.04, 0.30), c.at(0.86, 0.70));
    c.p.drawPath(Drawing::continuousRect(body, body.height() * 0.28));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.color);
    // Half of the pen lies inside the outline, so an inset of 1.4 pen widths leaves a gap of 0.9
    // between outline and charge. In a 20 pixel box at normal weight the pen is 1.4 and the inset
    // 1.96, which leaves a charge 4.08 high in a body of 8.
    const qreal inset = pen.widthF() * 1.4;
    c.p.drawPath(Drawing::continuousRect(body.adjusted(inset, inset, -inset, -inset), body.height() * 0.16));
    c.p.drawPath(Drawing::continuousRect(QRectF(c.at(0.90, 0.42), c.at(0.96, 0.58)), c.box.width() * 0.02));
}

void wifi(Context& c) {
    QPen pen = linePen(c);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    const QPointF base = c.at(0.5, 0.82);
    for (qreal r : {0.62, 0.40}) {
        const qreal rr = r * c.box.width();
        // drawArc takes sixteenths of a degree: a quarter circle from 45 to 135 degrees, opening
        // upwards. The larger arc of 0.62 tops out at 0.82 - 0.62 = 0.20 of a square box.
        c.p.drawArc(QRectF(base.x() - rr, base.y() - rr, 2 * rr, 2 * rr), 45 * 16, 90 * 16);
    }
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.color);
    c.p.drawEllipse(base + QPointF(0, -c.box.width() * 0.08), c.box.width() * 0.09, c.box.width() * 0.09);
}

void menuBarLogo(Context& c) {
    // The application's menu-bar mark: a capsule with a small sparkle, as a template picture.
    QPen pen(c.color, std::max<qreal>(1.0, c.box.height() * 0.12));
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    // Pen and sparkle are sized by the height, so a wider box makes a longer capsule and leaves
    // the rest unchanged.
    c.p.drawPath(Drawing::capsule(c.box.adjusted(pen.widthF() / 2, c.box.height() * 0.15, -pen.widthF() / 2, -c.box.height() * 0.15)));
    c.p.fillPath(sparkle(c.box.center(), c.box.height() * 0.3), c.color);
}

void systemMark(Context& c) {
    // The neutral mark at the left end of the demo desktop's menu bar.
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.color);
    c.p.drawEllipse(QRectF(c.at(0.18, 0.18), c.at(0.82, 0.82)));
}

void waveform(Context& c) {
    // Bars of a sound wave, tallest in the middle.
    const qreal heights[] = {0.30, 0.58, 0.86, 0.58, 0.30};
    for (int i = 0; i < 5; ++i) {
        // The bars stand at 0.14, 0.32, 0.50, 0.68 and 0.86, centred on the middle line. The
        // tallest runs from 0.07 to 0.93, which leaves room for its round caps.
        const qreal x = 0.14 + i * 0.18, h = heights[i];
        polyline(c, {{x, 0.5 - h / 2}, {x, 0.5 + h / 2}});
    }
}

void arrowUp(Context& c) {
    polyline(c, {{0.5, 0.88}, {0.5, 0.14}});
    polyline(c, {{0.18, 0.44}, {0.5, 0.12}, {0.82, 0.44}});
}

void translateSymbol(Context& c) {
    // Two overlapping speech cards: a character on the back one, an "A" on the front one.
    QPen pen = linePen(c);
    pen.setWidthF(c.stroke * 0.8);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    c.p.drawPath(Drawing::continuousRect(QRectF(c.at(0.04, 0.06), c.at(0.58, 0.56)), c.box.width() * 0.08));
    polyline(c, {{0.16, 0.22}, {0.46, 0.22}});
    polyline(c, {{0.31, 0.16}, {0.31, 0.22}});
    polyline(c, {{0.40, 0.22}, {0.18, 0.46}});
    polyline(c, {{0.22, 0.28}, {0.44, 0.46}});
    c.p.fillPath(Drawing::continuousRect(QRectF(c.at(0.42, 0.40), c.at(0.96, 0.94)), c.box.width() * 0.08), c.color);
    QPainterPath a;
    a.moveTo(c.at(0.56, 0.86));
    a.lineTo(c.at(0.69, 0.50));
    a.lineTo(c.at(0.82, 0.86));
    a.moveTo(c.at(0.60, 0.74));
    a.lineTo(c.at(0.78, 0.74));
    QPen cut(Qt::black, c.stroke * 0.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    c.p.save();
    // DestinationOut erases by the pen's alpha, so black matters only for being opaque. The letter
    // is cut through everything already painted there, so the front card has to be filled before
    // this step.
    c.p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    c.p.strokePath(a, cut);
    c.p.restore();
}

void notchMic(Context& c) {
    // A capsule microphone on a stand.
    c.p.fillPath(Drawing::capsule(QRectF(c.at(0.34, 0.04), c.at(0.66, 0.62))), c.color);
    QPainterPath cup;
    cup.moveTo(c.at(0.20, 0.42));
    cup.cubicTo(c.at(0.20, 0.84), c.at(0.80, 0.84), c.at(0.80, 0.42));
    QPen pen = linePen(c);
    // The line width comes from the box, so cup and stem keep their proportion to the solid
    // capsule at every font weight.
    pen.setWidthF(c.box.width() * 0.1);
    c.p.strokePath(cup, pen);
    c.p.strokePath([&] {
        QPainterPath stem;
        stem.moveTo(c.at(0.5, 0.76));
        stem.lineTo(c.at(0.5, 0.96));
        return stem;
    }(), pen);
}

void notchUndo(Context& c) {
    // A hooked arrow turning back to the left.
    QPainterPath hook;
    hook.moveTo(c.at(0.22, 0.40));
    hook.lineTo(c.at(0.62, 0.40));
    hook.cubicTo(c.at(0.96, 0.40), c.at(0.96, 0.86), c.at(0.62, 0.86));
    hook.lineTo(c.at(0.40, 0.86));
    QPen pen = linePen(c);
    pen.setWidthF(c.box.width() * 0.11);
    c.p.strokePath(hook, pen);
    QPainterPath head;
    head.moveTo(c.at(0.40, 0.20));
    // The tip lies a little beyond the hook's start at 0.22, so the shaft ends inside the head.
    head.lineTo(c.at(0.16, 0.40));
    head.lineTo(c.at(0.40, 0.60));
    c.p.strokePath(head, pen);
}

void notchWarning(Context& c) {
    // An amber disc with a dark exclamation mark; keeps its own colours.
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(Theme::warningSign);
    c.p.drawEllipse(c.box.adjusted(c.box.width() * 0.04, c.box.height() * 0.04, -c.box.width() * 0.04, -c.box.height() * 0.04));
    // In a 50 pixel box the mark is 6 wide: the bar runs from 9 to 33 with its caps, and the dot
    // from about 34.3 to 41.7, well inside the disc, which ends at 48.
    c.p.fillPath(exclamation(c, 0.24, 0.60, 0.76, c.box.width() * 0.12), Theme::warningSignMark);
}

void notchSilentMark(Context& c) {
    // The strip's quiet mark: three soft bars of a level meter, the middle one tallest.
    const QRectF b = c.box;
    const qreal w = b.width() * 0.2;
    // With a bar width of 0.2 these starts leave equal gaps and side margins of 0.1.
    const qreal xs[] = {0.1, 0.4, 0.7};
    const qreal hs[] = {0.5, 1.0, 0.66};
    for (int i = 0; i < 3; ++i) {
        const qreal h = b.height() * hs[i];
        const QRectF bar(b.left() + b.width() * xs[i], b.center().y() - h / 2, w, h);
        c.p.fillPath(Drawing::capsule(bar), c.color);
    }
}

// Shorter than checkmark, with wider margins. As a picture its line width is taken from the full
// width of the box, even when the box is not square.
void toneMenuCheck(Context& c) { polyline(c, {{0.26, 0.52}, {0.44, 0.70}, {0.76, 0.32}}); }

struct Entry {
    Draw draw;
    // paint reads this only to choose the area. The tint is passed on either way, and some
    // pictures, such as NotchMic and PermCheck, draw with it.
    bool picture;  // stretched to its box and keeps its own colours
};

const QHash<QString, Entry>& registry() {
    // Built on the first call and kept for the life of the program, so the reference and iterators
    // into it stay valid. Names are case-sensitive, and a name entered twice would keep only its
    // last row. Several names may share one drawing, as HomeLogoGmail and LogoGmail do.
    static const QHash<QString, Entry> table = {
        {QStringLiteral("checkmark"), {checkmark, false}},
        {QStringLiteral("exclamationmark"), {exclamationmark, false}},
        {QStringLiteral("exclamationmark.triangle.fill"), {triangleFill, false}},
        {QStringLiteral("xmark"), {xmark, false}},
        {QStringLiteral("chevron.left"), {chevronLeft, false}},
        {QStringLiteral("globe"), {globe, false}},
        {QStringLiteral("arrow.clockwise"), {arrowClockwise, false}},
        {QStringLiteral("checkmark.circle"), {checkmarkCircle, false}},
        {QStringLiteral("minus"), {minus, false}},
        {QStringLiteral("chevron.down"), {chevronDown, false}},
        {QStringLiteral("chevron.up"), {chevronUp, false}},
        {QStringLiteral("magnifyingglass"), {magnifyingGlass, false}},
        {QStringLiteral("doc.on.doc"), {docOnDoc, false}},
        {QStringLiteral("trash"), {trash, false}},
        {QStringLiteral("macwindow"), {macWindow, false}},
        {QStringLiteral("clock.arrow.circlepath"), {clockArrowCirclepath, false}},
        {QStringLiteral("HomeInfo"), {homeInfo, false}},
        {QStringLiteral("plus"), {plus, false}},
        {QStringLiteral("DictionaryIcon"), {[](Context& c) { DictionaryIcon::paint(c.p, c.box.topLeft(), c.box.width(), c.color); }, false}},
        {QStringLiteral("puzzlepiece.extension.fill"), {puzzlePiece, false}},
        {QStringLiteral("HomeCheck"), {homeCheck, true}},
        {QStringLiteral("HomeNavHome"), {homeNavHome, false}},
        {QStringLiteral("HomeNavYou"), {homeNavYou, false}},
        {QStringLiteral("HomeBrandMark"), {homeBrandMark, true}},
        {QStringLiteral("HomeWordmark"), {homeWordmark, true}},
        {QStringLiteral("HomeLogoGmail"), {[](Context& c) { connectorLogo(c, Theme::logoRed, QStringLiteral("M")); }, true}},
        {QStringLiteral("HomeLogoCalendar"), {[](Context& c) { connectorLogo(c, Theme::logoBlue, QStringLiteral("31")); }, true}},
        {QStringLiteral("HomeLogoDrive"), {[](Context& c) { connectorLogo(c, Theme::logoGreen, QStringLiteral("D")); }, true}},
        {QStringLiteral("HomeLogoSlack"), {[](Context& c) { connectorLogo(c, Theme::logoAubergine, QStringLiteral("#")); }, true}},
        {QStringLiteral("mic"), {mic, false}},
        {QStringLiteral("person"), {person, false}},
        {QStringLiteral("desktopcomputer"), {desktopComputer, false}},
        {QStringLiteral("book"), {book, false}},
        {QStringLiteral("chevron.right"), {chevronRight, false}},
        {QStringLiteral("info.circle"), {infoCircle, false}},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), {signOutArrow, false}},
        {QStringLiteral("NotchMagicGlyph"), {notchMagicGlyph, true}},
        {QStringLiteral("arrow.up"), {arrowUp, false}},
        {QStringLiteral("translate"), {translateSymbol, false}},
        {QStringLiteral("NotchMic"), {notchMic, true}},
        {QStringLiteral("NotchUndo"), {notchUndo, true}},
        {QStringLiteral("NotchWarning"), {notchWarning, true}},
        {QStringLiteral("NotchSilentMark"), {notchSilentMark, true}},
        {QStringLiteral("ToneMenuCheck"), {toneMenuCheck, true}},
        {QStringLiteral("AuthGlow"), {[](Context& c) { authGlow(c, false); }, true}},
        {QStringLiteral("AuthGlowRaised"), {[](Context& c) { authGlow(c, true); }, true}},
        {QStringLiteral("arrow.down"), {arrowDown, false}},
        {QStringLiteral("calendar"), {calendar, false}},
        {QStringLiteral("folder.fill"), {folderFill, false}},
        {QStringLiteral("PermCheck"), {permCheck, true}},
        {QStringLiteral("LogoGmail"), {[](Context& c) { connectorLogo(c, Theme::logoRed, QStringLiteral("M")); }, true}},
        {QStringLiteral("LogoSlack"), {[](Context& c) { connectorLogo(c, Theme::logoAubergine, QStringLiteral("#")); }, true}},
        {QStringLiteral("OnbOrb"), {onbOrb, true}},
        {QStringLiteral("OnbStepMagic"), {onbStepMagic, true}},
        {QStringLiteral("OnbStepCheck"), {onbStepCheck, true}},
        {QStringLiteral("OnbJustSayItHero"), {onbJustSayItHero, true}},
        {QStringLiteral("battery.100"), {battery100, false}},
        {QStringLiteral("wifi"), {wifi, false}},
        {QStringLiteral("MenuBarLogo"), {menuBarLogo, true}},
        {QStringLiteral("DemoSystemMark"), {systemMark, false}},
        {QStringLiteral("waveform"), {waveform, false}},
    };
    return table;
}

}  // namespace

// Lets a caller tell a missing name from a drawn one, since paint gives no sign of it.
bool Glyphs::has(const QString& name) { return registry().contains(name); }

QStringList Glyphs::names() {
    QStringList list = registry().keys();
    // A hash has no fixed order of keys; sorting makes the list the same on every run.
    list.sort();
    return list;
}

void Glyphs::paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, QFont::Weight weight) {
    const auto it = registry().constFind(name);
    // An unknown name, or a box without positive width and height, draws nothing and reports
    // nothing.
    if (it == registry().constEnd() || box.isEmpty()) return;
    QRectF area = box;
    if (!it->picture) {
        const qreal side = std::min(box.width(), box.height());
        // A symbol gets the largest square centred in the box, so it is never stretched: a 40 by
        // 20 box at the origin gives the 20 by 20 square at (10, 0). A picture keeps the whole
        // box.
        area = QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The line width is taken from the chosen area and not from the box passed in: at Medium, the
    // 20 pixel square of a 40 by 20 box gives 20 * 0.115 = 2.3.
    Context c{painter, area, color, strokeFor(weight, area.width())};
    it->draw(c);
    painter.restore();
}

}  // namespace orvelle::ui
