/*
 * Draws a rounded card whose ground and hairline fade together under the pointer. One tween,
 * driven by the hover watch, feeds both: the card paints the ground from its value, and the rim, a
 * separate child widget, reads the same value for the line.
 */
#include "ui/MacCardRow.h"

#include "ui/Drawing.h"
#include "ui/MacHoverWatch.h"
#include "ui/MacInteractiveStyle.h"
#include "ui/MacPointingHand.h"
#include "ui/MacTween.h"

#include <QEvent>
#include <QPainter>

namespace orvelle {

// The hairline lies over the card's content, so it is a child kept on top that ignores the pointer.
class MacCardRow::Rim : public QWidget {
public:
    explicit Rim(MacCardRow* card) : QWidget(card), card_(card) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = Drawing::mix(MacCardRow::border, MacCardRow::borderHover, card_->hoverProgress());
        // The path is inset for the 1 wide pen, so the stroke is not clipped at the widget's edge.
        p.strokePath(Drawing::continuousRect(Drawing::strokeInset(QRectF(rect()), 1), card_->radius_), QPen(colour, 1));
    }

private:
    MacCardRow* card_;
};

MacCardRow::MacCardRow(qreal radius, QWidget* parent)
    : QWidget(parent),
      radius_(radius),
      watch_(new MacHoverWatch(this)),
      tween_(new MacTween(this, MacInteractiveMotion::hover())) {
    rim_ = new Rim(this);
    setAttribute(Qt::WA_Hover);
    // Always animated: this look does not consult the reduce-motion setting.
    connect(watch_, &MacHoverWatch::hoveringChanged, this, [this](bool on) { tween_->setTarget(on ? 1 : 0, true); });
    // The rim is a widget of its own, so it is asked to repaint at each step of the fade.
    connect(tween_, &MacTween::valueChanged, rim_, qOverload<>(&QWidget::update));
    new MacPointingHand(this, MacPointingHand::Enabled::always);
}

bool MacCardRow::isHovering() const { return watch_->isHovering(); }
qreal MacCardRow::hoverProgress() const { return tween_->value(); }

// No layout places the rim, so it is resized here, and raised again when another child widget
// arrives. Creating the rim itself sends ChildAdded before rim_ is assigned, hence the null tests.
bool MacCardRow::event(QEvent* e) {
    if (rim_ && e->type() == QEvent::Resize) rim_->setGeometry(rect());
    if (rim_ && (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) &&
        static_cast<QChildEvent*>(e)->child()->isWidgetType())
        rim_->raise();
    return QWidget::event(e);
}

void MacCardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(QRectF(rect()), radius_),
               Drawing::mix(Qt::white, MacInteractivePalette::surfaceHover, tween_->value()));
}

}  // namespace orvelle
