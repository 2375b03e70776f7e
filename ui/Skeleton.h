#pragma once

#include "ui/Theme.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace orvelle::ui {

// The loading placeholder: a light grey rounded block over which a soft white band sweeps from left to
// right every 1.2 s while the block is on screen. Hidden from accessibility tools.
class Skeleton : public QWidget {
    Q_OBJECT
public:
    // Without `width` the block takes the width it is offered.
    Skeleton(std::optional<qreal> width, qreal height, qreal cornerRadius, QWidget* parent = nullptr);

    // The band for a phase (-1 to 1) over content `contentWidth` wide, in content coordinates: it is
    // 0.6 × width wide and its leading edge is at width × phase × 1.6. Unclipped.
    static qreal bandLeft(qreal phase, qreal contentWidth) { return contentWidth * phase * 1.6; }
    static qreal bandWidth(qreal contentWidth) { return contentWidth * 0.6; }
    // Whether any of the band is over the content.
    static bool bandVisible(qreal phase, qreal contentWidth);

    static constexpr QColor fill = Theme::fillSubtle;

    qreal phase() const { return phase_; }
    // For renders of one moment of the sweep; the running animation moves it on.
    void setPhase(qreal phase);
    bool isSweeping() const { return sweep_.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    std::optional<qreal> width_;
    qreal height_;
    qreal radius_;
    qreal phase_ = -1;
    QVariantAnimation sweep_;
};

}  // namespace orvelle::ui
