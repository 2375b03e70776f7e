/*
 * Draws the focus ring in two ways that share one stroke. A FocusRing widget lies over its control
 * and follows its size and focus through an event filter; RingOver adds no widget but takes over
 * the box's paint event and strokes on top. FocusVisible is asked at paint time, so a switch
 * between pointer and keyboard needs only a repaint.
 */
#include "ui/FocusRing.h"

#include "ui/Drawing.h"
#include "ui/FocusVisible.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

namespace orvelle::ui {

namespace {

// The ring of FocusRing::drawOver: paints the box as usual, then the ring over it.
class RingOver : public QObject {
public:
    RingOver(QWidget* box, QWidget* holder, std::function<QPainterPath(const QRectF&)> shape)
        : QObject(box), box_(box), holder_(holder), shape_(std::move(shape)) {
        box->installEventFilter(this);
        // When the box holds the focus itself, the filter above already sees both its paint and
        // its focus events.
        if (holder != box) holder->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A frame need not repaint when the field inside it gains or loses focus, so the repaint
        // is asked for here; the focus event still reaches the holder.
        if (watched == holder_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) box_->update();
        if (watched != box_ || event->type() != QEvent::Paint) return false;
        // Calls the handler directly, since sending the event would run this filter again without
        // end. The cast is there because event() is public in QObject but protected in QWidget;
        // being virtual, it still reaches the box's own version.
        static_cast<QObject*>(box_)->event(event);  // the box paints itself first
        if (FocusVisible::shows(holder_)) {
            QPainter p(box_);
            FocusRing::paintInside(p, QRectF(box_->rect()), shape_);
        }
        // The event is used up: passing it on would paint the box a second time, over the ring.
        return true;
    }

private:
    QWidget* box_;
    QWidget* holder_;
    std::function<QPainterPath(const QRectF&)> shape_;
};

}  // namespace

FocusRing::FocusRing(QWidget* control, std::function<QPainterPath(const QRectF&)> shape)
    : QWidget(control), shape_(std::move(shape)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    // A control that already has the focus sends no FocusIn to show the ring.
    setVisible(control->hasFocus());
    control->installEventFilter(this);
}

void FocusRing::drawOver(QWidget* box, QWidget* holder, std::function<QPainterPath(const QRectF&)> shape) {
    // The box is its QObject parent and deletes it.
    new RingOver(box, holder, std::move(shape));
}

void FocusRing::drawOver(QWidget* box, QWidget* holder, qreal radius) {
    drawOver(box, holder, [radius](const QRectF& rect) { return Drawing::continuousRect(rect, radius); });
}

void FocusRing::paint(QPainter& painter, const QPainterPath& centre) {
    // Every outline closed: a shape cut from others may leave its last edge open, and an open edge is not
    // stroked.
    QPainterPath closed;
    for (const QPolygonF& polygon : centre.toFillPolygons()) {
        closed.addPolygon(polygon);
        closed.closeSubpath();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(closed, QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.restore();
}

void FocusRing::paintInside(QPainter& painter, const QRectF& edge, const std::function<QPainterPath(const QRectF&)>& shape) {
    // The pen is centred on the path, so a width of 2 needs an inset of 1 to keep the stroke's
    // outer side on the edge.
    paint(painter, shape(Drawing::strokeInset(edge, width)));
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
        // The ring is a child, so it takes the control's rect(), which starts at 0, 0, and not its
        // geometry().
        case QEvent::Resize: setGeometry(parentWidget()->rect()); break;
        case QEvent::FocusIn:
            raise();
            show();
            break;
        case QEvent::FocusOut: hide(); break;
        case QEvent::ChildAdded:
            // Content added after the ring would cover it.
            if (static_cast<QChildEvent*>(event)->child() != this && static_cast<QChildEvent*>(event)->child()->isWidgetType()) raise();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Asks isOn and not shows, because the ring itself never takes the focus; its being visible
// already stands for the control's focus.
void FocusRing::paintEvent(QPaintEvent*) {
    // Shown with the focus; drawn only while the window shows it.
    if (!FocusVisible::isOn(this)) return;
    QPainter p(this);
    paintInside(p, QRectF(rect()), shape_);
}

}  // namespace orvelle::ui
