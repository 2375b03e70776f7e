/*
 * Turns a looping 0-to-1 phase into a ring of fading spokes. Both setSpinning and the owner's show
 * and hide events lead to follow, which alone starts and stops the animation. A tick only requests
 * a repaint of the owner; paint then reads the phase, so it needs no state of its own.
 */
#include "ui/Spinner.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace orvelle::ui {

namespace {
constexpr int spokes = 8;
}  // namespace

Spinner::Spinner(QWidget* owner) : QObject(owner), owner_(owner) {
    turn_.setStartValue(0.0);
    turn_.setEndValue(1.0);
    turn_.setDuration(1000);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] {
        if (owner_) owner_->update();
    });
    owner->installEventFilter(this);
}

void Spinner::setSpinning(bool on) {
    if (on == spinning_) return;
    spinning_ = on;
    follow();
    if (owner_) owner_->update();
}

void Spinner::follow() {
    // Turning costs a repaint per frame: only while spinning and seen.
    const bool run = spinning_ && owner_ && owner_->isVisible();
    if (run && turn_.state() != QAbstractAnimation::Running) turn_.start();
    else if (!run) turn_.stop();
}

bool Spinner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) follow();
    return QObject::eventFilter(watched, event);
}

void Spinner::paint(QPainter& painter, const QRectF& box, const QColor& color) const {
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0) return;
    const qreal phase = turn_.state() == QAbstractAnimation::Running ? turn_.currentValue().toReal() : 0;
    // The phase can reach 1.0, where floor gives 8; the remainder wraps that to spoke 0. A phase
    // of 0.3 gives floor(2.4), so spoke 2 leads.
    const int lead = int(std::floor(phase * spokes)) % spokes;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    const qreal width = std::max<qreal>(1, side * 0.11);
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is brightest; the others fade behind it.
        const int behind = (lead - i + spokes) % spokes;
        QColor c = color;
        // With spoke 2 leading, spoke 1 is 1 behind and keeps about 89% of the alpha, while spoke
        // 3 is 7 behind and keeps 25%.
        c.setAlphaF(float(color.alphaF() * (1.0 - 0.75 * behind / (spokes - 1))));
        painter.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * std::numbers::pi * i / spokes - std::numbers::pi / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Ending half a pen width early leaves room for the round cap: in a box of 16 the line
        // runs from radius 4 to 7.12.
        painter.drawLine(dir * side * 0.25, dir * (side / 2 - width / 2));
    }
    painter.restore();
}

}  // namespace orvelle::ui
