#include "ui/ToastActionButton.h"

#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/Theme.h"
#include "ui/Tween.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvelle::ui {

namespace {
QFont titleFont() { return Font::system(12.5, QFont::DemiBold); }
}  // namespace

ToastActionButton::ToastActionButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent), hover_(new Tween(this, Animation::easeOut(std::chrono::milliseconds(120)))) {
    setText(title);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
}

QSize ToastActionButton::sizeHint() const {
    const qreal w = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text()));
    return QSize(int(w) + 20, 26);
}

void ToastActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal opacity = 0.16 + (0.26 - 0.16) * hover_->value();
    p.fillPath(Drawing::continuousRect(QRectF(rect()), 7), Theme::withAlpha(Qt::white, qRound(opacity * 255)));
    if (isDown()) p.setOpacity(0.7);
    p.setFont(titleFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(rect()).adjusted(10, 0, -10, 0), Qt::AlignCenter, text());
}

void ToastActionButton::setHovering(bool on) {
    if (on == hovering_) return;
    hovering_ = on;
    hover_->setTarget(on ? 1 : 0);
}

void ToastActionButton::enterEvent(QEnterEvent* e) {
    setHovering(true);
    QAbstractButton::enterEvent(e);
}

void ToastActionButton::leaveEvent(QEvent* e) {
    setHovering(false);
    QAbstractButton::leaveEvent(e);
}

}  // namespace orvelle::ui
