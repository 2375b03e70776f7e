#pragma once

#include "ui/InteractiveButton.h"
#include "ui/Theme.h"

#include <QList>

namespace orvelle::dictionary {

// A toolbar control of the dictionary screen in its framed, hover-aware chrome: padding 12 at the sides,
// 34 high, a white rounded plate (249 while hovered) with a border inside (239, 226 while hovered).
// Its label is a title after optional bars (Sort, Filter, Clean up), or a glyph (the leave button).
class ToolbarChromeButton : public ui::InteractiveButton {
    Q_OBJECT
public:
    struct Content {
        QString title{};
        QList<qreal> bars{};
        Qt::Alignment barsAlignment = Qt::AlignLeft;
        QString glyph{};
    };
    ToolbarChromeButton(Content content, const QString& accessibleName, QWidget* parent = nullptr);

    static constexpr QColor plate = ui::Theme::onInk;
    static constexpr QColor plateHover = ui::Theme::fillHover;
    static constexpr QColor edge = ui::Theme::fillSubtle;
    static constexpr QColor edgeHover = ui::Theme::lineHover;

protected:
    QSize labelSizeHint() const override;
    void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) override;

private:
    Content content_;
};

}  // namespace orvelle::dictionary
