/*
 * Sizes and paints a button made of text, an optional icon and an optional plate. The Label struct
 * is the single source: setLabel copies its text and width policy to the widget, while the size
 * hint and painting read the rest directly. Being busy changes only what is drawn in the icon's
 * slot, so the size and the text's position stay the same.
 */
#include "ui/TextButton.h"

#include "ui/Glyphs.h"
#include "ui/Spinner.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>

#include <cmath>

namespace orvelle::ui {

// The spinner has the button as its QObject parent, which deletes it. It must exist before setBusy
// can be called.
TextButton::TextButton(Label label, InteractiveStyle style, QWidget* parent)
    : InteractiveButton(style, parent), spinner_(new Spinner(this)) {
    setLabel(std::move(label));
}

TextButton::~TextButton() = default;

void TextButton::setLabel(Label label) {
    label_ = std::move(label);
    setText(label_.text);
    setAccessibleName(label_.text);
    setSizePolicy(label_.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateOutset();
}

void TextButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    // A real change of state also makes the spinner request the repaint that swaps icon and
    // spinner.
    spinner_->setSpinning(busy);
}

QSize TextButton::labelSizeHint() const {
    const QFontMetricsF metrics(label_.font);
    // A text 80.3 wide with side padding 16, a 20-wide icon and spacing 10 gives 81 + 32 + 30 =
    // 143. A fixed height replaces the measured one, even if the text is taller.
    qreal w = std::ceil(metrics.horizontalAdvance(label_.text)) + 2 * label_.sidePadding;
    if (!label_.icon.isEmpty()) w += label_.iconSize.width() + label_.spacing;
    const qreal h = label_.height > 0 ? label_.height : std::ceil(std::max(metrics.height(), label_.iconSize.height()));
    return QSize(int(std::ceil(w)), int(h));
}

QMargins TextButton::labelBleed() const { return Drawing::shadowBleed(label_.shadow); }

QPainterPath TextButton::outline(const QRectF& rect) const {
    // With padding around the plate, the plate is smaller than the button, so the base class
    // decides the outline.
    if (hasPlate() && interactiveStyle().padding.isNull()) return Drawing::continuousRect(rect, label_.plateRadius);
    return InteractiveButton::outline(rect);
}

void TextButton::paintLabel(QPainter& p, const QRectF& rect, const LabelLook& look) {
    if (hasPlate()) {
        const QPainterPath plate = Drawing::continuousRect(rect, label_.plateRadius);
        Drawing::drawShadow(p, rect, label_.plateRadius, label_.shadow);
        p.fillPath(plate, label_.fill);
        if (label_.stroke.alpha() > 0)
            p.strokePath(Drawing::continuousRect(Drawing::strokeInset(rect, 1), label_.plateRadius), QPen(label_.stroke, 1));
    }
    const QColor color = look.color.value_or(label_.color);
    QFont font = label_.font;
    // A title underlined at rest (a link) keeps its line; the ghost look adds one under the pointer.
    font.setUnderline(label_.font.underline() || look.underline);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(label_.text);
    const bool hasIcon = !label_.icon.isEmpty();
    const qreal contentWidth = textWidth + (hasIcon ? label_.iconSize.width() + label_.spacing : 0);
    // Icon, gap and text are centred as one group: content 110 wide in a rectangle of 200 starts
    // 45 from the left. Side padding plays no part here; it only widened the size hint.
    qreal x = rect.left() + (rect.width() - contentWidth) / 2;
    if (hasIcon) {
        const QRectF slot(x, rect.center().y() - label_.iconSize.height() / 2, label_.iconSize.width(), label_.iconSize.height());
        if (busy_) {
            // The spinner is at most 16 a side but shrinks to a smaller slot: a slot of 20 by 12
            // gives 12.
            const qreal side = std::min({Spinner::smallSide, slot.width(), slot.height()});
            spinner_->paint(p, QRectF(slot.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), color);
        } else if (Glyphs::has(label_.icon)) {
            // A registered glyph name wins over a file or resource of the same name, and takes the
            // text's colour.
            Glyphs::paint(p, label_.icon, slot, color);
        } else {
            // An image of the caller's, scaled to fit with its aspect kept.
            QIcon(label_.icon).paint(&p, slot.toAlignedRect(), Qt::AlignCenter);
        }
        x += label_.iconSize.width() + label_.spacing;
    }
    p.setFont(font);
    p.setPen(color);
    // The extra unit of width keeps rounding from clipping the last character.
    p.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, label_.text);
}

}  // namespace orvelle::ui
