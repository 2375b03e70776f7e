/*
 * Renders widgets into images without a window and measures the result. renderWidget() produces an
 * image that carries its scale, and pixelAt() uses that scale to turn logical points into pixels.
 * The dark-line counters work in raw image pixels instead, so their areas must be scaled by the
 * caller.
 */
#include "ui/testsupport/Screens.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>

namespace orvelle::testing {

QImage renderWidget(QWidget& widget, const QColor& background, qreal scale) {
    widget.ensurePolished();
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) widget.resize(widget.sizeHint());
    // The image is sized in device pixels: a 100 by 40 widget at scale 2 needs 200 by 80. The
    // pixel ratio set next lets the painter keep using logical coordinates.
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    QPainter painter(&image);
    // DrawChildren alone leaves out the window background, so the colour filled in above shows
    // through.
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

bool wholeInViewAtTheEnd(QScrollArea& area, QWidget& inside, QString* why) {
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // In viewport coordinates a negative top means that the widget starts above the visible part.
    // The test below covers width as well as height.
    const QRect shown(inside.mapTo(area.viewport(), QPoint()), inside.size());
    if (area.viewport()->rect().contains(shown)) return true;
    if (why) *why = QStringLiteral("%1 tall at %2 in a view %3 tall").arg(shown.height()).arg(shown.y()).arg(area.viewport()->height());
    return false;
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
    // Fractions are cut off after scaling: (10.5, 4) at scale 2 reads pixel (21, 8).
    return image.pixelColor(int(logical.x() * s), int(logical.y() * s));
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

namespace {
// How many lines (rows, or columns) of `area` hold a pixel darker than `level`.
int darkLines(const QImage& image, const QRect& area, int level, bool rows) {
    // Clipping keeps reads inside the image; an area wholly outside it yields 0.
    const QRect inside = area.intersected(image.rect());
    const int lines = rows ? inside.height() : inside.width(), along = rows ? inside.width() : inside.height();
    int found = 0;
    for (int i = 0; i < lines; ++i) {
        for (int j = 0; j < along; ++j) {
            const QPoint p = rows ? QPoint(inside.left() + j, inside.top() + i) : QPoint(inside.left() + i, inside.top() + j);
            // One dark pixel settles a line, so the scan moves on and counts each line at most
            // once. A grey equal to `level` is not dark.
            if (qGray(image.pixel(p)) < level) {
                ++found;
                break;
            }
        }
    }
    return found;
}
}  // namespace

int darkRows(const QImage& image, const QRect& area, int level) { return darkLines(image, area, level, true); }
int darkColumns(const QImage& image, const QRect& area, int level) { return darkLines(image, area, level, false); }

}  // namespace orvelle::testing
