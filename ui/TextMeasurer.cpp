/*
 * Measures a line by its advance width: trailing spaces count, overhanging ink does not.
 */
#include "ui/TextMeasurer.h"

#include <QFontMetricsF>

namespace orvelle::ui {

qreal FontMetricsMeasurer::width(const QString& text, const QFont& font) const {
    return QFontMetricsF(font).horizontalAdvance(text);
}

}  // namespace orvelle::ui
