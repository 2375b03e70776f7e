/*
 * Draws a key cap in one of two ways: an ordinary key is painted here with its label, while fn is
 * shown by a KeycapFn child widget. Both share the outset margins, the size calculation and the
 * fading ring, so painting skips only the cap itself for fn. The isFn flag in the look decides the
 * path and has to agree between width, construction and painting.
 */
#include "input/shortcut/MacKeycap.h"

#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/KeycapFn.h"
#include "ui/Outset.h"
#include "ui/Theme.h"
#include "ui/Tween.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvelle {

MacKeycapLook MacKeycapLook::of(MacShortcutKey key, bool lit, qreal height) {
    return {MacShortcutKeyInfo::name(key), height, lit, key == MacShortcutKey::fn, MacShortcutKeyInfo::title(key)};
}

MacKeycapLook MacKeycapLook::plain(const QString& label, qreal height) { return {label, height, false, false, label}; }

// The fn cap ignores its label and keeps the minimum width, 26.14 at height 20. Other keys grow
// with the label: one 40 wide takes 40 + 2 * 6.4 = 52.8 if the factors equal those of KeycapLook.
qreal MacKeycapLook::width(qreal labelWidth) const {
    if (isFn) return minimumWidth();
    return std::max(minimumWidth(), labelWidth + 2 * horizontalPadding());
}

MacKeycap::MacKeycap(MacKeycapLook look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)),
      ring_(new Tween(this, Animation::easeInOut(std::chrono::milliseconds(180)), look_.isLit ? 1 : 0)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int o = int(MacKeycapLook::ringOutset);
    // The ring reaches 3 points past the cap on every side; the shadow falls below it.
    Outset::apply(this, QMargins(o, o, o, std::max(o, int(std::ceil(look_.shadowDrop())))));
    if (look_.isFn) {
        fnPicture_ = new KeycapFn(look_.height, this);
        // The outset has to be applied before this point, because capRect() takes its top left
        // corner from those margins. The picture then sits where a painted cap would be, inside
        // the ring.
        fnPicture_->move(capRect().topLeft().toPoint());
        // The picture supplies the accessible name for fn, so spokenName is used only for the
        // other keys.
        setAccessibleName(fnPicture_->accessibleName());
    } else {
        setAccessibleName(look_.spokenName + QStringLiteral(" key"));
    }
}

void MacKeycap::setLit(bool lit) {
    // The look changes at once, while the ring moves to its target over 180 ms; painting follows
    // the ring's value and not isLit.
    look_.isLit = lit;
    ring_->setTarget(lit ? 1 : 0);
}

qreal MacKeycap::labelWidth() const {
    return QFontMetricsF(Font::system(look_.fontSize(), QFont::DemiBold)).horizontalAdvance(look_.label);
}

void MacKeycap::paintContent(QPainter& p, const QRectF& cap) {
    p.setFont(Font::system(look_.fontSize(), QFont::DemiBold));
    p.setPen(MacKeycapLook::labelColor);
    p.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, look_.label);
}

QRectF MacKeycap::capRect() const {
    const QMargins o = Outset::of(this);
    return QRectF(o.left(), o.top(), look_.width(labelWidth()), look_.height);
}

QSize MacKeycap::sizeHint() const {
    const QMargins o = Outset::of(this);
    return QSize(int(std::ceil(look_.width(labelWidth()))) + o.left() + o.right(),
                 int(std::ceil(look_.height)) + o.top() + o.bottom());
}

void MacKeycap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = capRect();
    // For fn neither the cap nor paintContent() is drawn, since the child widget covers that area.
    if (!look_.isFn) {
        const QPainterPath shape = Drawing::continuousRect(cap, look_.cornerRadius());
        // Fill and border cast one hard shadow.
        p.fillPath(shape.translated(0, look_.shadowDrop()), Theme::withAlpha(Qt::black, qRound(MacKeycapLook::shadowOpacity * 255)));
        p.fillPath(shape, Qt::white);
        const QRectF inset = Drawing::strokeInset(cap, look_.borderWidth());
        p.setPen(QPen(MacKeycapLook::borderColor, look_.borderWidth()));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Drawing::continuousRect(inset, look_.cornerRadius() - look_.borderWidth() / 2));
        paintContent(p, cap);
    }
    // Testing the value instead of isLit keeps the ring visible while it fades out after release.
    if (ring_->value() > 0) {
        const qreal o = MacKeycapLook::ringOutset;
        const QRectF ring = cap.adjusted(-o, -o, o, o);
        p.setOpacity(ring_->value());
        p.setPen(QPen(MacKeycapLook::ringColor, MacKeycapLook::ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Drawing::continuousRect(Drawing::strokeInset(ring, MacKeycapLook::ringWidth),
                                           look_.ringRadius() - MacKeycapLook::ringWidth / 2));
    }
}

}  // namespace orvelle
