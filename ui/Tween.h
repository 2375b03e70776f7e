#pragma once

#include "ui/InteractiveStyle.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QWidget;

namespace orvelle::ui {

// One animated number of a view (a hover blend, a press blend, a slide). It repaints its owner on every
// step. A view that is not on screen (or a change made without animation) jumps straight to the target,
// so an offscreen render shows the final state.
class Tween : public QObject {
    Q_OBJECT
public:
    Tween(QWidget* owner, Animation animation, qreal initial = 0);

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    void setTarget(qreal target, bool animated = true);
    void setAnimation(Animation animation) { animation_ = std::move(animation); }

signals:
    void valueChanged(qreal value);

private:
    void apply(qreal v);

    QPointer<QWidget> owner_;
    Animation animation_;
    QVariantAnimation running_;
    qreal value_;
    qreal target_;
};

}  // namespace orvelle::ui
