#include "ui/CardRow.h"

#include "ui/Drawing.h"
#include "ui/HoverWatch.h"
#include "ui/InteractiveStyle.h"
#include "ui/PointingHand.h"
#include "ui/Tween.h"

#include <QEvent>
#include <QPainter>

namespace orvelle::ui {

// The hairline lies over the card's content, so it is a child kept on top that ignores the pointer.
class CardRow::Rim : public QWidget {
public:
    explicit Rim(CardRow* card) : QWidget(card), card_(card) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = Drawing::mix(CardRow::border, CardRow::borderHover, card_->hoverProgress());
        p.strokePath(Drawing::continuousRect(Drawing::strokeInset(QRectF(rect()), 1), card_->radius_), QPen(colour, 1));
    }

private:
    CardRow* card_;
};

CardRow::CardRow(qreal radius, QWidget* parent)
    : QWidget(parent),
      radius_(radius),
      watch_(new HoverWatch(this)),
      tween_(new Tween(this, InteractiveMotion::hover())) {
    rim_ = new Rim(this);
    setAttribute(Qt::WA_Hover);
    // Always animated: this look does not consult the reduce-motion setting.
    connect(watch_, &HoverWatch::hoveringChanged, this, [this](bool on) { tween_->setTarget(on ? 1 : 0, true); });
    connect(tween_, &Tween::valueChanged, rim_, qOverload<>(&QWidget::update));
    new PointingHand(this, PointingHand::Enabled::always);
}

bool CardRow::isHovering() const { return watch_->isHovering(); }
qreal CardRow::hoverProgress() const { return tween_->value(); }

bool CardRow::event(QEvent* e) {
    if (rim_ && e->type() == QEvent::Resize) rim_->setGeometry(rect());
    if (rim_ && (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) &&
        static_cast<QChildEvent*>(e)->child()->isWidgetType())
        rim_->raise();
    return QWidget::event(e);
}

void CardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(QRectF(rect()), radius_),
               Drawing::mix(Qt::white, InteractivePalette::surfaceHover, tween_->value()));
}

}  // namespace orvelle::ui
