/*
 * Draws a key cap whose measurements all come from KeycapLook, with a ring that fades by a tween.
 * The outset margins set in the constructor reserve room for ring and shadow, and capRect(),
 * sizeHint() and painting all build on them.
 */
#include "input/shortcut/Keycap.h"

#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/Outset.h"
#include "ui/Theme.h"
#include "ui/Tween.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvelle::input {

KeycapLook KeycapLook::of(ShortcutModifierKey key, bool lit, qreal height) {
    return {ShortcutKeyInfo::name(key), height, lit, ShortcutKeyInfo::name(key)};
}

KeycapLook KeycapLook::plain(const QString& label, qreal height) { return {label, height, false, label}; }

// At height 20 the minimum is 26.14 and the padding 6.4 a side, so a label 40 wide gives 52.8 and
// a very short one 26.14.
qreal KeycapLook::width(qreal labelWidth) const {
    return std::max(minimumWidth(), labelWidth + 2 * horizontalPadding());
}

// The ring's start value reads look_, not the moved-from parameter; this works because look_ is
// declared before ring_ and so is initialized first.
Keycap::Keycap(KeycapLook look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)),
      ring_(new ui::Tween(this, ui::Animation::easeInOut(std::chrono::milliseconds(180)), look_.isLit ? 1 : 0)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // At height 40 the shadow drops 3.56, rounded up to 4, and sets the bottom margin; at height
    // 20 it needs only 2 and the ring's 3 wins.
    const int o = int(KeycapLook::ringOutset);
    // The ring reaches 3 points past the cap on every side; the shadow falls below it.
    ui::Outset::apply(this, QMargins(o, o, o, std::max(o, int(std::ceil(look_.shadowDrop())))));
    setAccessibleName(look_.spokenName + QStringLiteral(" key"));
}

void Keycap::setLit(bool lit) {
    look_.isLit = lit;
    ring_->setTarget(lit ? 1 : 0);
}

// Must measure with the font that paintContent() draws with, or the cap would not fit its text. A
// subclass that replaces one usually has to replace both.
qreal Keycap::labelWidth() const {
    return QFontMetricsF(ui::Font::system(look_.fontSize(), QFont::DemiBold)).horizontalAdvance(look_.label);
}

void Keycap::paintContent(QPainter& p, const QRectF& cap) {
    p.setFont(ui::Font::system(look_.fontSize(), QFont::DemiBold));
    p.setPen(KeycapLook::labelColor);
    p.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, look_.label);
}

QRectF Keycap::capRect() const {
    const QMargins o = ui::Outset::of(this);
    return QRectF(o.left(), o.top(), look_.width(labelWidth()), look_.height);
}

// Fractions are rounded up so that the cap is not cut off at the right or bottom edge.
QSize Keycap::sizeHint() const {
    const QMargins o = ui::Outset::of(this);
    return QSize(int(std::ceil(look_.width(labelWidth()))) + o.left() + o.right(),
                 int(std::ceil(look_.height)) + o.top() + o.bottom());
}

void Keycap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = capRect();
    const QPainterPath shape = ui::Drawing::continuousRect(cap, look_.cornerRadius());
    // Fill and border cast one hard shadow.
    p.fillPath(shape.translated(0, look_.shadowDrop()), ui::Theme::withAlpha(Qt::black, qRound(KeycapLook::shadowOpacity * 255)));
    p.fillPath(shape, Qt::white);
    const QRectF inset = ui::Drawing::strokeInset(cap, look_.borderWidth());
    p.setPen(QPen(KeycapLook::borderColor, look_.borderWidth()));
    p.setBrush(Qt::NoBrush);
    // The border path runs half a pen width inside the edge, so its radius shrinks by the same
    // half to stay parallel to the cap's corner.
    p.drawPath(ui::Drawing::continuousRect(inset, look_.cornerRadius() - look_.borderWidth() / 2));
    paintContent(p, cap);
    if (ring_->value() > 0) {
        const qreal o = KeycapLook::ringOutset;
        const QRectF ring = cap.adjusted(-o, -o, o, o);
        // The opacity applies to everything painted afterwards, which is why the ring comes last.
        p.setOpacity(ring_->value());
        p.setPen(QPen(KeycapLook::ringColor, KeycapLook::ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(ring, KeycapLook::ringWidth),
                                           look_.ringRadius() - KeycapLook::ringWidth / 2));
    }
}

}  // namespace orvelle::input
