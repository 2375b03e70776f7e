#pragma once

#include "ui/MacInteractiveButton.h"
#include "ui/MacTheme.h"

#include <QList>

namespace orvelle {

// A toolbar control of the dictionary screen in its framed, hover-aware chrome: padding 12 at the sides,
// 34 high, a white rounded plate (249 while hovered) with a border inside (239, 226 while hovered).
// Its label is a title after optional bars (Sort, Filter, Clean up), or a glyph (the leave button).
class ToolbarChromeButton : public MacInteractiveButton {
    Q_OBJECT
public:
    struct Content {
        QString title{};
        QList<qreal> bars{};
        Qt::Alignment barsAlignment = Qt::AlignLeft;
        QString glyph{};
    };
    ToolbarChromeButton(Content content, const QString& accessibleName, QWidget* parent = nullptr);

    static constexpr QColor plate = MacTheme::onInk;
    static constexpr QColor plateHover = MacTheme::fillHover;
    static constexpr QColor edge = MacTheme::fillSubtle;
    static constexpr QColor edgeHover = MacTheme::lineHover;

protected:
    QSize labelSizeHint() const override;
    void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) override;

private:
    Content content_;
};

}  // namespace orvelle
