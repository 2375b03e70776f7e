/*
 * Draws the lesson's arrow badge and moves it with a looping animation. Showing the widget starts
 * the loop unless motion is reduced, each animation value goes through setLift, and a changed lift
 * triggers a repaint.
 */
#include "notch/NotchCoachArrow.h"

#include "notch/NotchReduceMotion.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace orvelle::notch {

NotchCoachArrow::NotchCoachArrow(QWidget* parent) : QWidget(parent), bob_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(32, 32);
    setAccessibleName(QStringLiteral("Click the optimize button above"));
    bob_->setStartValue(0.0);
    bob_->setEndValue(3.0);
    bob_->setDuration(1400);
    bob_->setLoopCount(-1);
    // Up in 0.7 s and down in 0.7 s, each eased in and out.
    QEasingCurve upAndDown;
    // Folds one cycle into a rise and a fall: x 0.25 gives 0.5 (lift 1.5), x 0.5 gives 1 (lift 3),
    // and x 1 is back at 0, so the loop repeats without a jump. The plus sign turns the lambda
    // into the plain function pointer Qt expects.
    upAndDown.setCustomType(+[](qreal x) -> qreal {
        const qreal half = x < 0.5 ? x * 2 : (1 - x) * 2;
        return half < 0.5 ? 4 * half * half * half : 1 - std::pow(-2 * half + 2, 3) / 2;
    });
    bob_->setEasingCurve(upAndDown);
    connect(bob_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setLift(v.toReal()); });
}

void NotchCoachArrow::setLift(qreal lift) {
    if (lift == lift_) return;
    lift_ = lift;
    update();
}

bool NotchCoachArrow::isBobbing() const { return bob_->state() == QAbstractAnimation::Running; }

void NotchCoachArrow::showEvent(QShowEvent*) {
    if (!notchReduceMotion()) bob_->start();
}

void NotchCoachArrow::hideEvent(QHideEvent*) {
    // Stopped before the reset, so the next showing begins at rest.
    bob_->stop();
    setLift(0);
}

void NotchCoachArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt's y axis points down, so a lift of 3 moves the top from 5 to 2.
    const QRectF badge(5, 5 - lift_, 22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Theme::fillDark);
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen width, which keeps the ring inside the disc.
    p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
    const qreal side = ui::Glyphs::symbolSide(10) * 0.8;
    ui::Glyphs::paint(p, QStringLiteral("arrow.up"), QRectF(badge.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  Qt::white, QFont::Bold);
}

}  // namespace orvelle::notch
