/*
 * Builds rounded shapes and paints shadows and glass from them. A shadow is the shape filled into
 * a transparent off-screen image, blurred there and drawn behind the caller's content; glass is a
 * fill, a gradient rim and a blurred inner shade. Blurring is the costly step, so rectangle
 * shadows and glass shades go through two static caches whose keys must name whatever changes the
 * pixels. Off-screen images are drawn in device pixels and get their pixel ratio last.
 */
#include "ui/Drawing.h"

#include "ui/Theme.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>
#include <cmath>

namespace orvelle::ui::Drawing {

namespace {

// Drawn images kept for reuse, bounded by their bytes rather than by their number: one card's shadow
// can be half a megabyte.
class ImageCache {
public:
    explicit ImageCache(qsizetype maxBytes) : images_(maxBytes) {}

    QImage get(const QString& key, const std::function<QImage()>& make) {
        if (const QImage* kept = images_.object(key)) return *kept;
        QImage made = make();
        // The cache owns the new image and may delete it at once when its cost exceeds the whole
        // limit, so the local copy is returned and not the stored one. QImage shares its pixels,
        // so this copies no pixel data. The cost is at least 1, even for a null image.
        images_.insert(key, new QImage(made), std::max<qsizetype>(1, made.sizeInBytes()));
        return made;
    }
    void clear() { images_.clear(); }

private:
    QCache<QString, QImage> images_;
};

ImageCache& shadows() {
    static ImageCache cache(6 * 1024 * 1024);
    return cache;
}

ImageCache& glassShades() {
    static ImageCache cache(2 * 1024 * 1024);
    return cache;
}

}  // namespace

void dropCachedImages() {
    shadows().clear();
    glassShades().clear();
}

QPainterPath continuousRect(const QRectF& r, qreal radius) {
    QPainterPath path;
    if (r.isEmpty()) return path;
    radius = std::max<qreal>(0, radius);
    if (radius == 0) {
        path.addRect(r);
        return path;
    }
    // Where the curve leaves each edge, and how far from the corner its control points sit; both shrink
    // together when the rectangle is too small for the full corner.
    const qreal d = std::min(1.28 * radius, std::min(r.width(), r.height()) / 2);
    // The control distance shrinks by the same factor as d. Radius 10 in a 100 × 100 rectangle
    // gives d = 12.8 and k = 3.54; in a 16 × 16 one d is capped at 8 and k becomes 2.21. Radius 0
    // has returned above, so the division is defined.
    const qreal k = 0.354 * radius * (d / (1.28 * radius));
    const qreal l = r.left(), t = r.top(), ri = r.right(), b = r.bottom();
    path.moveTo(l + d, t);
    path.lineTo(ri - d, t);
    path.cubicTo(ri - k, t, ri, t + k, ri, t + d);
    path.lineTo(ri, b - d);
    path.cubicTo(ri, b - k, ri - k, b, ri - d, b);
    path.lineTo(l + d, b);
    path.cubicTo(l + k, b, l, b - k, l, b - d);
    path.lineTo(l, t + d);
    path.cubicTo(l, t + k, l + k, t, l + d, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& r) {
    QPainterPath path;
    const qreal radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QRectF strokeInset(const QRectF& rect, qreal lineWidth) {
    const qreal h = lineWidth / 2;
    return rect.adjusted(h, h, -h, -h);
}

namespace {

// One horizontal and one vertical box pass over the alpha of a premultiplied image.
void boxPass(QImage& img, int radius) {
    if (radius < 1) return;
    const int w = img.width(), h = img.height();
    std::vector<quint32> line(std::max(w, h));
    auto run = [&](int count, auto get, auto set) {
        // Running sums of each channel over a window of 2·radius + 1.
        const int window = 2 * radius + 1;
        std::array<qint64, 4> sum{};
        auto add = [&](quint32 p, int sign) {
            for (int c = 0; c < 4; ++c) sum[c] += sign * qint64((p >> (8 * c)) & 0xff);
        };
        // The line is copied first because set() overwrites pixels that the moving window must
        // still subtract with their old values.
        for (int i = 0; i < count; ++i) line[i] = get(i);
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < count) add(line[i], 1);
        // Pixels beyond the ends count as zero while the divisor stays the full window, so colour
        // fades out at the image border. With radius 1, the values 0 0 90 0 0 become 0 30 30 30 0.
        for (int i = 0; i < count; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c) out |= quint32(std::clamp<qint64>(sum[c] / window, 0, 255)) << (8 * c);
            set(i, out);
            const int leaving = i - radius, entering = i + radius + 1;
            if (leaving >= 0) add(line[leaving], -1);
            if (entering < count) add(line[entering], 1);
        }
    };
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
        run(w, [&](int i) { return row[i]; }, [&](int i, quint32 v) { row[i] = v; });
    }
    for (int x = 0; x < w; ++x) {
        run(h, [&](int i) { return reinterpret_cast<const quint32*>(img.constScanLine(i))[x]; },
            [&](int i, quint32 v) { reinterpret_cast<quint32*>(img.scanLine(i))[x] = v; });
    }
}

}  // namespace

void blur(QImage& image, qreal radius) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of width w approximate a Gaussian with sigma² = (w² − 1) / 4 per pass; the shadow
    // radius of the design is taken as two sigma.
    const qreal sigma = radius / 2;
    // Solves for the width and turns it into a box radius. For radius 10, sigma is 5, √101 is
    // 10.05 and the box radius rounds to 5, so three passes reach 15 pixels. A very small radius,
    // such as 1, rounds to 0 and leaves the image as it is.
    const int box = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int i = 0; i < 3; ++i) boxPass(image, box);
}

void drawPathShadow(QPainter& painter, const QPainterPath& path, const Shadow& shadow) {
    if (!shadow.color.isValid() || shadow.color.alpha() == 0) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Three box passes spread about 1.5 × blur; the extra 2 is slack for rounding, so the blur is
    // not cut off at the image's edge.
    const qreal margin = std::ceil(shadow.blur * 1.5) + 2;
    const QRectF area = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage img((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        p.fillPath(path, shadow.color);
    }
    blur(img, shadow.blur * dpr);
    // Set only after drawing: QPainter applies an image's pixel ratio by itself, and together with
    // the explicit scale above it would count twice.
    img.setDevicePixelRatio(dpr);
    painter.drawImage(area.topLeft() + shadow.offset, img);
}

QMargins shadowBleed(const Shadow& shadow) {
    if (!shadow.color.isValid() || shadow.color.alpha() == 0) return {};
    const qreal reach = std::ceil(shadow.blur * 1.5);
    // The offset adds to the side it points to and takes from the opposite one, never below 0.
    // Blur 10 with offset (0, 4) gives 15 left, 11 top, 15 right and 19 bottom.
    auto side = [reach](qreal shift) { return int(std::ceil(std::max<qreal>(0, reach + shift))); };
    return QMargins(side(-shadow.offset.x()), side(-shadow.offset.y()), side(shadow.offset.x()), side(shadow.offset.y()));
}

void drawShadow(QPainter& painter, const QRectF& rect, qreal radius, const Shadow& shadow) {
    if (!shadow.color.isValid() || shadow.color.alpha() == 0 || rect.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Position and offset are left out of the key because they only move the finished image, so
    // equal rectangles in different places share one. Anything new that alters the pixels must be
    // added here.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(shadow.blur)
                            .arg(shadow.color.rgba())
                            .arg(dpr);
    const qreal margin = std::ceil(shadow.blur * 1.5) + 2;
    const QImage image = shadows().get(key, [&] {
        QImage img(((rect.size() + QSizeF(2 * margin, 2 * margin)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.fillPath(continuousRect(QRectF(QPointF(margin, margin), rect.size()), radius), shadow.color);
        }
        blur(img, shadow.blur * dpr);
        img.setDevicePixelRatio(dpr);
        return img;
    });
    // The shape starts at (margin, margin) inside the image, so stepping back by the margin puts
    // it exactly on the rectangle before the offset moves it.
    painter.drawImage(rect.topLeft() - QPointF(margin, margin) + shadow.offset, image);
}

qreal glassRimWidth(QSizeF size) {
    const qreal side = std::max<qreal>(1, std::min(size.width(), size.height()));
    // A shorter side of 100 gives 0.85; 25 would give 0.425 and is raised to 0.7; 400 would give
    // 1.7 and is cut to 1.4.
    return std::min(1.4, std::max(0.7, 0.085 * std::sqrt(side)));
}

namespace {

// The inner shade of a glass shape at the origin: a darkening stroke along the edge, blurred, then masked
// by the shape so that it stays inside.
QImage glassShade(QSizeF size, qreal radius, qreal dpr) {
    const QRectF r(QPointF(0, 0), size);
    const qreal w = glassRimWidth(size);
    const QSize pixels = (size * dpr).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QLinearGradient shade(r.topLeft(), r.bottomRight());
        shade.setColorAt(0, Qt::transparent);
        shade.setColorAt(1, Theme::shadeSoft);
        p.strokePath(continuousRect(strokeInset(r, 1.8 * w), radius), QPen(QBrush(shade), 1.8 * w));
    }
    // The painter above has ended with its block, so the pixels can be changed directly here. The
    // blur also spreads colour outside the shape, which the mask then removes.
    blur(image, 1.25 * w * dpr);
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(dpr, dpr);
        m.fillPath(continuousRect(r, radius), Qt::black);
    }
    {
        QPainter p(&image);
        // DestinationIn keeps the shade and multiplies it by the mask's alpha, so the mask's black
        // never shows. Both images still have pixel ratio 1 and line up pixel for pixel.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace

void paintGlass(QPainter& painter, const QRectF& rect, qreal radius, const QColor& tint) {
    if (rect.isEmpty()) return;
    const qreal w = glassRimWidth(rect.size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRect(rect, radius), tint);

    QLinearGradient rim(rect.topLeft(), rect.bottomRight());
    auto white = [](qreal opacity) { return Theme::withAlpha(Qt::white, qRound(opacity * 255)); };
    rim.setColorAt(0, white(0.40));
    rim.setColorAt(0.10, white(0.22));
    rim.setColorAt(0.34, white(0.05));
    rim.setColorAt(0.70, white(0.03));
    rim.setColorAt(1.0, white(0.07));
    painter.strokePath(continuousRect(strokeInset(rect, w), radius), QPen(QBrush(rim), w));

    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The tint is not in the key because the shade does not depend on it: glass of the same size,
    // radius and scale shares one shade whatever its tint.
    const QString key = QStringLiteral("%1x%2/%3/%4").arg(rect.width()).arg(rect.height()).arg(radius).arg(dpr);
    painter.drawImage(rect.topLeft(), glassShades().get(key, [&] { return glassShade(rect.size(), radius, dpr); }));
    painter.restore();
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
    // t = 0 gives a and t = 1 gives b; t is not clamped, so callers keep it within 0 … 1.
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

void multiply(QImage& image, const QColor& factor) {
    if (factor == QColor(Qt::white)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int fr = factor.red(), fg = factor.green(), fb = factor.blue();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Adding 127 before dividing rounds to the nearest value: 100 × 130 / 255 is 50.98 and
            // gives 51, not 50. No component grows, so none can exceed its alpha, as premultiplied
            // pixels require. The factor's own alpha is not used.
            const QRgb p = row[x];
            // Premultiplied components scale like straight ones, so alpha stays as it is.
            row[x] = qRgba((qRed(p) * fr + 127) / 255, (qGreen(p) * fg + 127) / 255, (qBlue(p) * fb + 127) / 255, qAlpha(p));
        }
    }
}

}  // namespace orvelle::ui::Drawing
