#pragma once

#include "ui/Theme.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace orvelle::ui {

// The keyboard focus look: a ring just inside a shape's edge, worn while the control holds the keyboard
// focus and its window shows the focus (FocusVisible). As a widget it is a child as large as the control it
// rings, kept on top of the control's other children, ignoring the pointer; `shape` gives the control's
// outline at each paint.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    FocusRing(QWidget* control, std::function<QPainterPath(const QRectF& rect)> shape);

    // Rings `box` (a field's frame, the field itself) while `holder` (the field) wears the ring, drawn over
    // what the box paints, with no widget of its own: `shape` gives the ring's outline for the box's
    // rectangle inset by half the ring's width.
    static void drawOver(QWidget* box, QWidget* holder, std::function<QPainterPath(const QRectF& rect)> shape);
    // The same for a box that is a rounded rectangle (continuous corners) of that radius.
    static void drawOver(QWidget* box, QWidget* holder, qreal radius);

    // Strokes the ring along `centre`: a shape's outline drawn for its rectangle inset by half the ring's
    // width (Drawing::strokeInset), so that the ring lies just inside the shape.
    static void paint(QPainter& painter, const QPainterPath& centre);
    // The same for a control that paints its own ring: `shape` drawn for `edge` so inset.
    static void paintInside(QPainter& painter, const QRectF& edge, const std::function<QPainterPath(const QRectF& rect)>& shape);
    static constexpr qreal width = 2;
    static constexpr QColor color = Theme::focus;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QPainterPath(const QRectF&)> shape_;
};

}  // namespace orvelle::ui
