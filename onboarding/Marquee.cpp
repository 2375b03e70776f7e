/*
 * Draws a row of texts that scrolls without end and fades at one side. The constructor measures
 * the texts once to get the cycle length, and a looping animation then feeds elapsed seconds to
 * setElapsed(), which schedules a repaint. paintEvent() turns that time into a horizontal shift
 * through MarqueeRules and draws the row twice to hide the jump at the end of a cycle. The
 * animation starts on show and stops on hide.
 */
#include "onboarding/Marquee.h"

#include "ui/MotionSettings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace orvelle::onboarding {

namespace MarqueeRules {

double phase(double span, double period, double elapsed) {
    if (span <= 0 || period <= 0 || elapsed <= 0) return 0;
    // Only the fraction of a cycle counts: span 200, period 10 and elapsed 25 give 2.5 cycles, so
    // a phase of 100 and an offset of -100.
    const double cycles = elapsed / period;
    return span * (cycles - std::floor(cycles));
}

double offset(double span, double period, double elapsed, bool reduceMotion) {
    if (reduceMotion) return -span;
    return phase(span, period, elapsed) - span;
}

}  // namespace MarqueeRules

Marquee::Marquee(QStringList items, double period, qreal gap, QFont font, QColor color, Fade fade, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), period_(period), gap_(gap), font_(std::move(font)),
      color_(std::move(color)), fade_(fade), motion_(new QVariantAnimation(this)) {
    const QFontMetricsF m(font_);
    qreal strip = 0;
    // Two texts 50 and 70 wide with a gap of 10 make a strip of 130 and a span of 140; the extra
    // gap parts one copy from the next.
    for (int i = 0; i < items_.size(); ++i) strip += m.horizontalAdvance(items_[i]) + (i > 0 ? gap_ : 0);
    span_ = items_.isEmpty() ? 0 : strip + gap_;
    motion_->setStartValue(0.0);
    motion_->setEndValue(period_);
    motion_->setDuration(int(period_ * 1000));
    motion_->setLoopCount(-1);
    connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setElapsed(v.toDouble()); });
}

Marquee::~Marquee() = default;

void Marquee::setElapsed(double seconds) {
    elapsed_ = seconds;
    update();
}

void Marquee::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Read once per start, as the setting is.
    if (span_ > 0 && !ui::MotionSettings::reducesMotion(this)) motion_->start();
}

void Marquee::hideEvent(QHideEvent* e) {
    motion_->stop();
    QWidget::hideEvent(e);
}

void Marquee::paintEvent(QPaintEvent*) {
    QPainter out(this);
    // The fade needs a layer of its own, drawn at the target's own pixel density.
    const qreal dpr = std::max(out.device()->devicePixelRatioF(), out.transform().m11());
    QImage layer((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font_);
        p.setPen(color_);
        const QFontMetricsF m(font_);
        const qreal baseline = (height() - m.height()) / 2 + m.ascent();
        qreal x = MarqueeRules::offset(span_, period_, elapsed_, ui::MotionSettings::reducesMotion(this));
        // The second copy starts one span after the first, so a widget no wider than the span
        // stays covered even at offset -span.
        for (int copy = 0; copy < 2; ++copy)
            for (const QString& item : items_) {
                p.drawText(QPointF(x, baseline), item);
                x += m.horizontalAdvance(item) + gap_;
            }
        // The fade: a mask of the row's alpha.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // Only the mask's alpha matters: black keeps the text's own colour, transparent erases it.
        QLinearGradient mask(0, 0, width(), 0);
        if (fade_ == Fade::in) {
            mask.setColorAt(0, Qt::transparent);
            mask.setColorAt(0.32, Qt::black);
            mask.setColorAt(1, Qt::black);
        } else {
            mask.setColorAt(0, Qt::black);
            mask.setColorAt(0.68, Qt::black);
            mask.setColorAt(1, Qt::transparent);
        }
        p.fillRect(rect(), mask);
    }
    out.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), layer);
}

}  // namespace orvelle::onboarding
