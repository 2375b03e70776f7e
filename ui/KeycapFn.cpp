/*
 * Paints the fn key glyph twice, first as a translucent black silhouette moved down for the
 * shadow, then as the key itself on top. Both the size hint and the outset derive from the same
 * height, so the shadow has room below the picture.
 */
#include "ui/KeycapFn.h"

#include "ui/AccessibleRole.h"
#include "ui/Glyphs.h"
#include "ui/Outset.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace orvelle::ui {

KeycapFn::KeycapFn(qreal height, QWidget* parent) : QWidget(parent), height_(height) {
    AccessibleRole::assign(staticMetaObject, QAccessible::Graphic);
    setAccessibleName(QCoreApplication::translate("KeycapFn", "fn key"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The shadow hangs below the layout box.
    Outset::apply(this, QMargins(0, 0, 0, int(std::ceil(shadowDrop(height)))));
}

// Rounded up so that no fraction is cut off: at height 20 the picture is about 26.14 wide and
// 21.78 high with its shadow, giving 27 by 22.
QSize KeycapFn::sizeHint() const {
    const QSizeF s = pictureSize(height_);
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height() + shadowDrop(height_))));
}

void KeycapFn::paintEvent(QPaintEvent*) {
    const QRectF picture(QPointF(0, 0), pictureSize(height_));
    const qreal dpr = devicePixelRatioF();
    // A hard shadow: the picture's silhouette in black at 35 %, moved down.
    QImage silhouette((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    silhouette.setDevicePixelRatio(dpr);
    silhouette.fill(Qt::transparent);
    {
        // This painter must end before the silhouette is drawn as an image, hence the inner scope.
        QPainter s(&silhouette);
        Glyphs::paint(s, QStringLiteral("KeycapFn"), picture, Qt::black);
        // SourceIn keeps the glyph's coverage and takes the veil's colour, so the fill tints only
        // the glyph.
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), Theme::blackVeil35);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(0, shadowDrop(height_)), silhouette);
    Glyphs::paint(p, QStringLiteral("KeycapFn"), picture, Qt::black);
}

}  // namespace orvelle::ui
