/*
 * Shows a TextBlock as a widget whose height follows its width. The size hints and painting pass
 * widths to the same block, so the text wraps when painted as it did when measured.
 */
#include "ui/TextLabel.h"

#include "ui/AccessibleRole.h"

#include <QPainter>

#include <cmath>

namespace orvelle::ui {

TextLabel::TextLabel(TextBlock block, QColor color, QWidget* parent)
    : QWidget(parent), block_(std::move(block)), color_(color) {
    AccessibleRole::assign(staticMetaObject, QAccessible::StaticText);
    setAccessibleName(block_.text());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize TextLabel::sizeHint() const {
    const qreal w = std::ceil(block_.idealWidth());
    return QSize(int(w), heightForWidth(int(w)));
}

// Width may shrink to 0, but the height is the one at the unwrapped width, where the text has the
// fewest lines. Narrower widths get their height from heightForWidth.
QSize TextLabel::minimumSizeHint() const { return QSize(0, heightForWidth(int(std::ceil(block_.idealWidth())))); }

int TextLabel::heightForWidth(int width) const {
    // An empty paragraph takes no room at all (only the padding around it stays).
    if (block_.text().isEmpty()) return 0;
    return int(std::ceil(block_.sizeForWidth(width).height()));
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    block_.paint(p, QPointF(0, 0), width(), color_);
}

}  // namespace orvelle::ui
