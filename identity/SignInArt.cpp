/*
 * Draws SVG artwork from the compiled-in resources, looked up by name. path() builds the resource
 * address, and renderer() loads each asset once and keeps the result for naturalSize() and
 * paint(). paint() fits the art to the box, then renders it directly or, given a valid tint,
 * through an off-screen image that is recoloured first.
 */
#include "identity/SignInArt.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Stays at global scope because Q_INIT_RESOURCE does not work inside a namespace.
static void initIdentityResources() { Q_INIT_RESOURCE(identity); }

namespace orvelle::identity::SignInArt {

namespace {

QSvgRenderer& renderer(const QString& name) {
    static QHash<QString, QSvgRenderer*> cache;
    if (cache.isEmpty()) initIdentityResources();
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.insert(name, new QSvgRenderer(path(name)));
    return **it;
}

// A 200x100 asset in a 100x100 box at the origin becomes 100x50 with its top left at (0, 25).
QRectF fitted(QSizeF natural, const QRectF& box) {
    const QSizeF size = natural.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

QString path(const QString& name) {
    initIdentityResources();
    return QStringLiteral(":/identity/") + name + QStringLiteral(".svg");
}

QSizeF naturalSize(const QString& name) { return renderer(name).defaultSize(); }

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& tint) {
    QSvgRenderer& svg = renderer(name);
    const QRectF target = fitted(svg.defaultSize(), box);
    if (!tint.isValid()) {
        svg.render(&painter, target);
        return;
    }
    // A template: the artwork's shape in the tint.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QImage image((target.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        svg.render(&p, QRectF(QPointF(), target.size()));
        // SourceIn keeps the alpha already drawn and takes the colour from the fill.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(), target.size()), tint);
    }
    painter.drawImage(target.topLeft(), image);
}

}  // namespace orvelle::identity::SignInArt
