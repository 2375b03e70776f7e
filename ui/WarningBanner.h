#pragma once

#include "ui/TextBlock.h"
#include "ui/Theme.h"

#include <QWidget>

namespace orvelle::ui {

// An inline warning: an amber triangle and the text on a pale yellow rounded box. The box hugs its
// content, wraps long texts and never grows wider than 520; it sits centred in the width it is offered.
class WarningBanner : public QWidget {
    Q_OBJECT
public:
    explicit WarningBanner(const QString& text, QWidget* parent = nullptr);

    // The box inside the widget at the widget's current width.
    QRectF box() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr qreal maxWidth = 520;
    static constexpr QColor ink = Theme::warningInk;
    static constexpr QColor fill = Theme::warningFill;
    static constexpr QColor stroke = Theme::warningStroke;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The box's size when the banner is offered `width` (its layout width, without the shadow's room).
    QSizeF boxSize(qreal width) const;
    qreal textWidth(qreal boxWidth) const;

    TextBlock text_;
};

}  // namespace orvelle::ui
