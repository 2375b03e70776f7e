#pragma once

#include <QWidget>

class QVariantAnimation;

namespace orvelle::notch {

// The small badge under the optimise control during the optimise lesson: a near-black disc with a white
// ring and an upward arrow, bobbing 3 points up and down every 1.4 s unless motion is reduced.
class NotchCoachArrow : public QWidget {
    Q_OBJECT
public:
    explicit NotchCoachArrow(QWidget* parent = nullptr);

    // Upward offset, 0…3.
    qreal lift() const { return lift_; }
    void setLift(qreal lift);
    bool isBobbing() const;

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    qreal lift_ = 0;
    QVariantAnimation* bob_;
};

}  // namespace orvelle::notch
