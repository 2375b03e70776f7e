#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

class QScrollArea;
class QWidget;

namespace orvelle::testing {

// Renders a widget (and its children) offscreen at scale 2 on a background colour, so a test can probe
// pixels at logical coordinates, and writes it as <screens dir>/<name>.png for a person to look at.
// The folder is $ORVELLE_SCREENS_DIR, else screens/ beside the build's bin/ folder.
QImage renderWidget(QWidget& widget, const QColor& background = Qt::white, qreal scale = 2);
QString saveScreen(const QImage& image, const QString& name);
QImage renderAndSave(QWidget& widget, const QString& name, const QColor& background = Qt::white);

// The colour at a logical point of an image rendered by renderWidget.
QColor pixelAt(const QImage& image, QPointF logical);
// How many pixel rows of `area` (in the image's pixels) hold a pixel darker than grey `level`: the height
// of dark text drawn there on a light ground.
int darkRows(const QImage& image, const QRect& area, int level = 120);
// The same across: how many pixel columns of `area` hold such a pixel (the width of the text).
int darkColumns(const QImage& image, const QRect& area, int level = 120);
// Scrolls `area` down as far as it goes, and says whether `inside` (a widget in it) is then wholly in view;
// when not, says where it stands in the view in `why`.
bool wholeInViewAtTheEnd(QScrollArea& area, QWidget& inside, QString* why = nullptr);
// Whether two colours are within `tolerance` per component (antialiasing and blending).
bool near(const QColor& a, const QColor& b, int tolerance = 3);

}  // namespace orvelle::testing
