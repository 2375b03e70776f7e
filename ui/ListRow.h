#pragma once

#include "ui/WholeButton.h"

namespace orvelle::ui {

class HoverWatch;
class Tween;

// A white list row, one button as a whole, that turns grey 249 under the pointer (square, no outline). The
// change always fades. Give it a layout for its content and an accessible name that says what it shows.
class ListRow : public WholeButton {
    Q_OBJECT
public:
    explicit ListRow(QWidget* parent = nullptr);

    bool isHovering() const;
    qreal hoverProgress() const;
    // A row at the top or bottom of a rounded card follows the card's corners: both corners of each edge
    // given (Qt::TopEdge, Qt::BottomEdge) are rounded.
    void setRoundedEdges(Qt::Edges edges, qreal radius);

protected:
    void paintEvent(QPaintEvent*) override;
    QPainterPath outline(const QRectF& rect) const override;

private:
    HoverWatch* watch_;
    Tween* tween_;
    Qt::Edges roundedEdges_;
    qreal radius_ = 0;
};

}  // namespace orvelle::ui
