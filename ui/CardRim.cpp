/*
 * An event filter on the card brings its resizes and new children to this overlay, which then
 * takes the card's size or raises itself; a colour change needs just an update(), since the
 * callback is asked while painting.
 */
#include "ui/CardRim.h"

#include "ui/Drawing.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

namespace orvelle::ui {

CardRim::CardRim(QWidget* card, qreal radius, std::function<QColor()> colour)
    : QWidget(card), radius_(radius), colour_(std::move(colour)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A card already at its final size sends no resize, so the rim takes its size now.
    setGeometry(card->rect());
    card->installEventFilter(this);
}

bool CardRim::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Content added after the rim would cover it.
        if ((event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) &&
            static_cast<QChildEvent*>(event)->child() != this && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void CardRim::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(QRectF(rect()), 1), radius_), QPen(colour_(), 1));
}

}  // namespace orvelle::ui
