/*
 * Draws the tray icon at a given height and, on request, adds the update dot. The badge is painted
 * into a new, larger image whose measurements all come from badgeGeometry, so the base artwork
 * keeps its size and is only moved down.
 */
#include "app/MenuBarIcon.h"

#include "identity/SignInArt.h"
#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvelle::app::MenuBarIcon {

// For a base of 24 × 18, d is round(5.04) = 5, the size 26.75 × 20.25, baseTop 2.25 and the dot
// starts at (21.75, 0).
BadgeGeometry badgeGeometry(QSizeF base) {
    const qreal w = base.width(), h = base.height();
    const qreal d = std::round(0.28 * h);
    const QSizeF size(std::max(w, w - 0.45 * d + d), std::max(h, h - 0.55 * d + d));
    // The dot stands 0.45·d above the base image's top and 0.55·d beyond its right edge.
    const qreal baseTop = size.height() - h;
    return {d, QRectF(w - 0.45 * d, baseTop - 0.45 * d, d, d), size, baseTop};
}

QImage makeMenuBarIcon(bool isOn, bool badge, qreal height) {
    const QSizeF natural = identity::SignInArt::naturalSize(QStringLiteral("OrvelleMark"));
    // Guards the division by the natural height below; the caller gets a null image, with or
    // without a badge.
    if (natural.isEmpty()) return {};
    const QSize size(qRound(natural.width() * height / natural.height()), qRound(height));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is returned or read by
        // drawUpdateBadge.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isOn) p.setOpacity(0.45);
        identity::SignInArt::paint(p, QStringLiteral("OrvelleMark"), QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return badge ? drawUpdateBadge(image) : image;
}

QImage drawUpdateBadge(const QImage& base) {
    const auto g = badgeGeometry(base.size());
    // Rounded up so that no part of the dot is cut off: 26.75 × 20.25 becomes 27 × 21.
    QImage out(QSize(std::ceil(g.size.width()), std::ceil(g.size.height())), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QPointF(0, g.baseTop), base);
    // A base one pixel high rounds to a diameter of 0 and comes back without a dot.
    if (g.diameter <= 0) return out;
    // A transparent ring parts the dot from the artwork.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Clear erases whatever the brush colour is, so black is not seen. The hole is 1.25 wider than
    // the dot on each side.
    p.drawEllipse(g.dot.adjusted(-1.25, -1.25, 1.25, 1.25));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(ui::Theme::brand);
    p.drawEllipse(g.dot);
    return out;
}

}  // namespace orvelle::app::MenuBarIcon
