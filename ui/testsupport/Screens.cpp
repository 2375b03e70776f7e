#include "ui/testsupport/Screens.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace orvelle::testing {

QImage renderWidget(QWidget& widget, const QColor& background, qreal scale) {
    widget.ensurePolished();
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) widget.resize(widget.sizeHint());
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

QString saveScreen(const QImage& image, const QString& name) {
    QString dir = qEnvironmentVariable("ORVELLE_SCREENS_DIR");
    if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screens"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

QImage renderAndSave(QWidget& widget, const QString& name, const QColor& background) {
    QImage image = renderWidget(widget, background);
    saveScreen(image, name);
    return image;
}

QColor pixelAt(const QImage& image, QPointF logical) {
    const qreal s = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * s), int(logical.y() * s));
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

int darkRows(const QImage& image, const QRect& area, int level) {
    int rows = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) < level) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

int darkColumns(const QImage& image, const QRect& area, int level) {
    int columns = 0;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < level) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

}  // namespace orvelle::testing
