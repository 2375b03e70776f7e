#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QList>
#include <QWidget>

namespace orvelle::ui {

// A small glyph of horizontal bars (the Sort and Filter controls): capsules 1.5 high, 3 apart, in a
// 16 × 16 square. Hidden from accessibility tools.
class BarsIcon : public QWidget {
    Q_OBJECT
public:
    BarsIcon(QList<qreal> widths, Qt::Alignment alignment, QWidget* parent = nullptr);
    // The bars' rectangles inside a 16 × 16 square: the column is centred, the bars aligned within it.
    static QList<QRectF> barRects(const QList<qreal>& widths, Qt::Alignment alignment);
    // Draws the bars in the 16 × 16 square centred in `frame`, for views that paint their own content.
    static void paint(QPainter& painter, const QRectF& frame, const QList<qreal>& widths, Qt::Alignment alignment);
    QSize sizeHint() const override { return QSize(16, 16); }
    static constexpr QColor fill = Theme::inkTertiary;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<qreal> widths_;
    Qt::Alignment alignment_;
};

}  // namespace orvelle::ui
