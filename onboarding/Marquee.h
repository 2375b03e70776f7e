#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace orvelle::onboarding {

// The endless scroller's motion: two copies of the strip, shifted by phase − span, the phase running
// from 0 to span linearly over the period and starting again; standing at −span with reduced motion.
namespace MarqueeRules {
double phase(double span, double period, double elapsed);
double offset(double span, double period, double elapsed, bool reduceMotion);
}  // namespace MarqueeRules

// One scrolling row of texts, `gap` apart, moving towards the trailing edge; faded in at the leading
// edge (`fadeIn`) or out at the trailing edge.
class Marquee : public QWidget {
    Q_OBJECT
public:
    enum class Fade { in, out };

    Marquee(QStringList items, double period, qreal gap, QFont font, QColor color, Fade fade, QWidget* parent = nullptr);
    ~Marquee() override;

    // The length of one cycle: one strip plus the gap.
    qreal span() const { return span_; }
    QSize sizeHint() const override { return {100, 40}; }
    // Draws the row as it is `seconds` after its motion began (renders and tests).
    void setElapsed(double seconds);
    double elapsed() const { return elapsed_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QStringList items_;
    double period_;
    qreal gap_;
    QFont font_;
    QColor color_;
    Fade fade_;
    qreal span_ = 0;
    double elapsed_ = 0;
    QVariantAnimation* motion_;
};

}  // namespace orvelle::onboarding
