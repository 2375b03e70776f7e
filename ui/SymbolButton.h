#pragma once

#include "ui/Drawing.h"
#include "ui/InteractiveButton.h"

#include <QFont>

namespace orvelle::ui {

// An icon-only button: a symbol of the glyph registry centred in a frame, optionally on a circle with a
// border and a shadow (close buttons, the back button).
class SymbolButton : public InteractiveButton {
    Q_OBJECT
public:
    struct Symbol {
        QString name{};
        qreal size = 12;  // the symbol "in the system font at `size` points"
        QFont::Weight weight = QFont::Normal;
        QColor color{};
        QSizeF frame{};                  // drawn exactly; the layout takes whole points
        QColor circle = Qt::transparent;  // fill of a circle filling the frame
        QColor circleStroke = Qt::transparent;
        Drawing::Shadow shadow{};
    };

    SymbolButton(Symbol symbol, InteractiveStyle style, const QString& accessibleName, QWidget* parent = nullptr);

    const Symbol& symbol() const { return symbol_; }

protected:
    QSize labelSizeHint() const override;
    QMargins labelBleed() const override;
    void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) override;
    // On a disc, the disc (with the style's padding around it) is the hit shape.
    bool isInside(const QPoint& pos) const override;
    QPainterPath outline(const QRectF& rect) const override;

private:
    bool onDisc() const { return symbol_.circle.alpha() > 0 || symbol_.circleStroke.alpha() > 0; }
    // The disc grown by as far as `area` reaches beyond the label: the hit shape for the hit area.
    QRectF discFor(const QRectF& area) const;

    Symbol symbol_;
};

}  // namespace orvelle::ui
