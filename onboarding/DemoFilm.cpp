/*
 * Turns a clock into looping film time and paints a scene inside a rounded, shadowed frame.
 * Showing the widget restarts the time and a repeating timer; each tick runs step(), which
 * advances the scene and asks for a repaint, and paintEvent() then works out the time again and
 * paints. Subclasses supply the scene through paintScene() and advanceTo(), while the free
 * painters here draw the desktop parts they can use.
 */
#include "onboarding/DemoFilm.h"

#include "notch/NotchPillStrip.h"
#include "notch/NotchTextWidths.h"
#include "notch/NotchVoice.h"
#include "ui/Theme.h"
#include "ui/TextMeasurer.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/MotionSettings.h"

#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace orvelle::onboarding {

QPointF demoKeyframePoint(double t, const QList<DemoKeyframe>& keys, QPointF rest) {
    const auto next = std::find_if(keys.begin(), keys.end(), [t](const DemoKeyframe& k) { return k.time > t; });
    if (next == keys.end()) return rest;
    if (next == keys.begin()) return next->point;
    const DemoKeyframe& from = *(next - 1);
    const double f = std::clamp((t - from.time) / (next->time - from.time), 0.0, 1.0);
    const double s = f * f * (3 - 2 * f);
    return from.point + s * (next->point - from.point);
}

// The transforms act on the strip in reverse order: its top centre moves to the origin, shrinks
// there, and then goes to the middle of the frame, so its top edge stays at 0.
void paintDemoStrip(QPainter& p, notch::NotchPillStrip& strip, qreal dx) {
    p.save();
    p.translate(DemoFilm::frame.width() / 2 + dx, 0);
    p.scale(0.8, 0.8);
    p.translate(-strip.width() / 2.0, 0);
    strip.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
}

void DemoMenuBar::paint(QPainter& p, qreal width, qreal height) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width, height), ui::Theme::whiteVeil70);
    p.fillRect(QRectF(0, height - 1, width, 1), ui::Theme::lineFilm);
    QColor ink = ui::Theme::inkDemo;
    ink.setAlphaF(0.78);
    const qreal cy = height / 2;
    qreal x = 16;
    const qreal mark = ui::Glyphs::symbolSide(11.5);
    ui::Glyphs::paint(p, QStringLiteral("DemoSystemMark"), QRectF(x, cy - mark / 2, mark, mark), ink, QFont::Medium);
    x += mark + 14;
    QColor placeholder = ui::Theme::inkDemo;
    placeholder.setAlphaF(0.16);
    for (qreal w : {30.0, 24.0, 26.0}) {
        p.fillPath(ui::Drawing::capsule(QRectF(x, cy - 2.5, w, 5)), placeholder);
        x += w + 12;
    }
    // Status items from the right end, 13 apart.
    const qreal side = ui::Glyphs::symbolSide(11);
    // Each item ends at `right`, so the first name stands outermost. After the loop `right` is 13
    // left of the last item, where the logo ends.
    qreal right = width - 16;
    for (const QString& name : {QStringLiteral("magnifyingglass"), QStringLiteral("wifi"), QStringLiteral("battery.100")}) {
        ui::Glyphs::paint(p, name, QRectF(right - side, cy - side / 2, side, side), ink, QFont::Medium);
        right -= side + 13;
    }
    const QSizeF logo(10.5 * 1.6, 10.5);
    ui::Glyphs::paint(p, QStringLiteral("MenuBarLogo"), QRectF(QPointF(right - logo.width(), cy - logo.height() / 2), logo), ink);
    p.restore();
}

void DemoPointer::paint(QPainter& p, QPointF tip, qreal scale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(tip);
    p.scale(scale, scale);
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    for (const QPointF& pt : {QPointF(0, 16), QPointF(4, 12.4), QPointF(6.8, 18.6), QPointF(9.4, 17.5), QPointF(6.7, 11.5),
                              QPointF(11.6, 11.5)})
        arrow.lineTo(pt);
    arrow.closeSubpath();
    // A soft shadow one point below: the outline, widened and faint.
    p.save();
    p.translate(0, 1);
    p.setPen(QPen(ui::Theme::blackVeil12, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ui::Theme::blackVeil25);
    p.drawPath(arrow);
    p.restore();
    p.fillPath(arrow, Qt::black);
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
    p.restore();
}

// The widget is larger than the frame by the shadow's room: 544.842 + 48 rounds up to 593 wide,
// and 218 + 48 gives 266 high. widths_ is built from measurer_, which therefore has to stay
// declared before it.
DemoFilm::DemoFilm(Clock& clock, double length, double stillAt, QString label, QWidget* parent)
    : QWidget(parent), clock_(clock), measurer_(std::make_unique<ui::FontMetricsMeasurer>()),
      widths_(std::make_unique<notch::NotchTextWidths>(*measurer_)), length_(length), stillAt_(stillAt), start_(clock.now()) {
    const QSizeF size = QRectF(QPointF(0, 0), frame).marginsAdded(shadowRoom).size();
    setFixedSize(qCeil(size.width()), qCeil(size.height()));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(label);
}

// Defined here because the header only forward-declares the types its unique pointers delete.
DemoFilm::~DemoFilm() = default;

// The film owns the strip as its child. The explicit hide() keeps Qt from showing it along with
// the film. Its time source is the clock's own time, not the film's, so it doesn't jump back when
// the film loops.
notch::NotchPillStrip* DemoFilm::makeStrip(int height) {
    auto* strip = new notch::NotchPillStrip(*measurer_, std::make_shared<notch::NotchVoice>(), this);
    strip->hide();
    strip->setRecording(true);
    strip->setTimeSource([this] { return toSeconds(clock_.now().time_since_epoch()); });
    strip->setGeometry(0, 0, qCeil(frame.width()), height);
    return strip;
}

double DemoFilm::time() const {
    if (ui::MotionSettings::reducesMotion(this)) return stillAt_;
    // A 10 s film is at 3.5 s when 23.5 s have passed.
    return std::fmod(toSeconds(clock_.now() - start_), length_);
}

void DemoFilm::restart() { start_ = clock_.now(); }

void DemoFilm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window
    // returns. hideEvent() leaves the timer running for those, so the film isn't restarted either.
    if (e->spontaneous()) return;
    restart();
    tick_ = clock_.every(std::chrono::microseconds(16667), this, [this] {
        if (ui::MotionSettings::reducesMotion(this) && clock_.now() - start_ > std::chrono::seconds(1)) return tick_.cancel();
        step();
    });
}

void DemoFilm::step() {
    advanceTo(time());
    update();
}

void DemoFilm::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) tick_.cancel();
    QWidget::hideEvent(e);
}

void DemoFilm::paintEvent(QPaintEvent*) {
    const double t = time();
    // A repaint can come without a step(), so the scene is advanced here too, to the same time it
    // is painted at.
    advanceTo(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(shadowRoom.left(), shadowRoom.top()), frame);
    const QPainterPath shape = ui::Drawing::continuousRect(box, 14);
    ui::Drawing::drawShadow(p, box, 14, ui::Drawing::Shadow{ui::Theme::shadowRaised, 24, {0, 12}});
    p.save();
    p.setClipPath(shape);
    p.translate(box.topLeft());
    paintScene(p, t);
    p.restore();
    p.setPen(QPen(ui::Theme::lineFilm, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(box, 1), 13.5));
}

}  // namespace orvelle::onboarding
