#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace orvelle::ui {

// The dictionary glyph: a back page, a rounded card and the letter "A", drawn on a 20 × 20 grid and
// scaled to `size`. The add-word dialog shows it; the glyph registry draws it as "DictionaryIcon" (the
// sidebar's dictionary row).
class DictionaryIcon : public QWidget {
    Q_OBJECT
public:
    DictionaryIcon(qreal size, QColor tint, QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QPointF& origin, qreal size, const QColor& tint);
    // The card's rectangle, the stroke width and the letter size at a size.
    static QRectF cardRect(qreal size);
    static qreal strokeWidth(qreal size) { return 1.6 * size / 20; }
    static qreal letterSize(qreal size) { return 7.4 * size / 20; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal size_;
    QColor tint_;
};

}  // namespace orvelle::ui
