#include "ui/MacGlassSurface.h"

#include "ui/Drawing.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvelle {

MacGlassSurface::MacGlassSurface(qreal cornerRadius, QColor tint, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius), tint_(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal MacGlassSurface::rimWidth(QSizeF size) {
    const qreal side = std::max<qreal>(1, std::min(size.width(), size.height()));
    return std::min(1.4, std::max(0.7, 0.085 * std::sqrt(side)));
}

const QImage& MacGlassSurface::innerShade(qreal dpr) {
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (shade_.size() == pixels && shade_.devicePixelRatio() == dpr) return shade_;
    const QRectF r(rect());
    const qreal w = rimWidth(r.size());
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QLinearGradient shade(r.topLeft(), r.bottomRight());
        shade.setColorAt(0, Qt::transparent);
        shade.setColorAt(1, QColor(0, 0, 0, qRound(0.05 * 255)));
        p.strokePath(Drawing::continuousRect(Drawing::strokeInset(r, 1.8 * w), radius_), QPen(QBrush(shade), 1.8 * w));
    }
    Drawing::blur(image, 1.25 * w * dpr);
    // Masked by the shape, so the shade stays inside it.
    {
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(dpr, dpr);
        m.fillPath(Drawing::continuousRect(r, radius_), Qt::black);
        m.end();
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    image.setDevicePixelRatio(dpr);
    shade_ = std::move(image);
    return shade_;
}

void MacGlassSurface::paintEvent(QPaintEvent*) {
    const QRectF r(rect());
    if (r.isEmpty()) return;
    const qreal w = rimWidth(r.size());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(r, radius_), tint_);

    QLinearGradient rim(r.topLeft(), r.bottomRight());
    auto white = [](qreal opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); };
    rim.setColorAt(0, white(0.40));
    rim.setColorAt(0.10, white(0.22));
    rim.setColorAt(0.34, white(0.05));
    rim.setColorAt(0.70, white(0.03));
    rim.setColorAt(1.0, white(0.07));
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(r, w), radius_), QPen(QBrush(rim), w));

    p.drawImage(QPointF(0, 0), innerShade(p.device()->devicePixelRatioF()));
}

}  // namespace orvelle
