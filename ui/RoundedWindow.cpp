/*
 * Masks a window to a rounded rectangle through an event filter that recomputes the mask whenever
 * the window is resized or shown.
 */
#include "ui/RoundedWindow.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace orvelle::ui::RoundedWindow {

namespace {

class Cut final : public QObject {
public:
    Cut(qreal radius, QObject* parent) : QObject(parent), radius_(radius) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            QPainterPath card;
            card.addRoundedRect(QRectF(window->rect()), radius_, radius_);
            // A region takes whole-pixel points, so the curve is flattened to an integer polygon
            // first.
            window->setMask(QRegion(card.toFillPolygon().toPolygon()));
        }
        return false;
    }

private:
    qreal radius_;
};

}  // namespace

// The window owns the filter, which is deleted with it.
void apply(QWidget& window, qreal radius) { window.installEventFilter(new Cut(radius, &window)); }

}  // namespace orvelle::ui::RoundedWindow
