/*
 * Keeps a current value and a target, and brings the first to the second either at once or through
 * a running animation. Both ways end in apply(), which stores the value before it signals and
 * repaints.
 */
#include "ui/Tween.h"

#include <QWidget>

namespace orvelle::ui {

Tween::Tween(QWidget* owner, Animation animation, qreal initial)
    : QObject(owner), owner_(owner), animation_(std::move(animation)), value_(initial), target_(initial) {
    connect(&running_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toReal()); });
}

void Tween::setTarget(qreal target, bool animated) {
    if (target == target_ && (running_.state() == QAbstractAnimation::Running || value_ == target)) return;
    target_ = target;
    running_.stop();
    if (!animated || !owner_ || !owner_->isVisible() || animation_.duration.count() <= 0) {
        apply(target);
        return;
    }
    // Starting from the present value lets a blend turned back at 0.4 return from there without a
    // jump.
    running_.setStartValue(value_);
    running_.setEndValue(target);
    running_.setDuration(int(animation_.duration.count()));
    running_.setEasingCurve(animation_.curve);
    running_.start();
}

void Tween::apply(qreal v) {
    value_ = v;
    emit valueChanged(v);
    if (owner_) owner_->update();
}

}  // namespace orvelle::ui
