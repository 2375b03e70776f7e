#include "ui/Skeleton.h"

#include "ui/Drawing.h"
#include "ui/Theme.h"

#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace orvelle::ui {

namespace {

// The placeholder is not read out: tools see an invisible element without a role.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface* skeletonAccessible(const QString&, QObject* object) {
    if (auto* skeleton = qobject_cast<Skeleton*>(object)) return new HiddenAccessible(skeleton);
    return nullptr;
}

}  // namespace

Skeleton::Skeleton(std::optional<qreal> width, qreal height, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(cornerRadius) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(skeletonAccessible); });
    setSizePolicy(width_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt's own animation drives the sweep: linear, -1 to 1 in 1.2 s, forever, restarting at -1.
    sweep_.setStartValue(-1.0);
    sweep_.setEndValue(1.0);
    sweep_.setDuration(1200);
    sweep_.setLoopCount(-1);
    sweep_.setEasingCurve(QEasingCurve::Linear);
    connect(&sweep_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toReal();
        update();
    });
}

bool Skeleton::bandVisible(qreal phase, qreal contentWidth) {
    const qreal left = bandLeft(phase, contentWidth);
    return contentWidth > 0 && left > -bandWidth(contentWidth) && left < contentWidth;
}

void Skeleton::setPhase(qreal phase) {
    phase_ = phase;
    update();
}

QSize Skeleton::sizeHint() const { return QSize(int(std::ceil(width_.value_or(0))), int(std::ceil(height_))); }

void Skeleton::showEvent(QShowEvent* e) {
    if (sweep_.state() == QAbstractAnimation::Paused) sweep_.resume();
    else if (sweep_.state() == QAbstractAnimation::Stopped) sweep_.start();
    QWidget::showEvent(e);
}

void Skeleton::hideEvent(QHideEvent* e) {
    // Off screen the sweep rests; it goes on where it was when the block shows again.
    if (sweep_.state() == QAbstractAnimation::Running) sweep_.pause();
    QWidget::hideEvent(e);
}

void Skeleton::paintEvent(QPaintEvent*) {
    const qreal w = width_.value_or(width());
    const QRectF block(QPointF((width() - w) / 2, (height() - height_) / 2), QSizeF(w, height_));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(block, radius_), fill);
    if (!bandVisible(phase_, w)) return;

    // The band is seen only over the block's rectangle (a hard clip, as the sweep's layer has).
    p.setClipRect(block);
    const QRectF band(block.left() + bandLeft(phase_, w), block.top(), bandWidth(w), block.height());
    QLinearGradient gradient(band.topLeft(), band.topRight());
    gradient.setColorAt(0, Theme::whiteClear);
    gradient.setColorAt(0.5, Theme::whiteVeil85);
    gradient.setColorAt(1, Theme::whiteClear);
    p.fillRect(band, gradient);
}

}  // namespace orvelle::ui
