#pragma once

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>

#include <memory>

namespace orvelle::ui {

struct ChipFace;
class PointingHand;
class Tween;
class WrappingChipsModel;

// One chip of a WrappingChips block: paints the face its model gives for its term and forwards the
// pointer and clicks to the model. A tone chip's checkmark slides in while the chip is selected, which
// makes the chip 24 points wider.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    Chip(WrappingChipsModel* model, QString term, QWidget* parent = nullptr);
    ~Chip() override;

    const QString& term() const { return term_; }
    bool isClickable() const;
    bool isSelected() const;
    // How far the checkmark is in, from 0 (none) to 1 (selected); follows the selection animated.
    qreal checkmarkProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal checkmarkSide = 16, checkmarkGap = 8;

protected:
    void paintEvent(QPaintEvent*) override;
    // Clicks count inside the chip's shape only (the capsule or the rounded rectangle).
    bool hitButton(const QPoint& pos) const override;
    // The pointer is "on" the chip while it is inside the chip's shape, not merely its rectangle.
    void enterEvent(QEnterEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void refresh(bool animated);
    void setPointerInside(bool inside);
    QPainterPath shape(const ChipFace& face, const QRectF& rect) const;

    QPointer<WrappingChipsModel> model_;
    QString term_;
    Tween* hover_;
    Tween* select_;
    std::unique_ptr<PointingHand> hand_;
    bool pointerInside_ = false;
};

}  // namespace orvelle::ui
