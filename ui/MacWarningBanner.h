#pragma once

#include "ui/MacTextBlock.h"
#include "ui/MacTheme.h"

#include <QWidget>

namespace orvelle {

// An inline warning: an amber triangle and the text on a pale yellow rounded box. The box hugs its
// content, wraps long texts and never grows wider than 520; it sits centred in the width it is offered.
class MacWarningBanner : public QWidget {
    Q_OBJECT
public:
    explicit MacWarningBanner(const QString& text, QWidget* parent = nullptr);

    // The box inside the widget at the widget's current width.
    QRectF box() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr qreal maxWidth = 520;
    static constexpr QColor ink = MacTheme::warningInk;
    static constexpr QColor fill = MacTheme::warningFill;
    static constexpr QColor stroke = MacTheme::warningStroke;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The box's size when the banner is offered `width` (its layout width, without the shadow's room).
    QSizeF boxSize(qreal width) const;
    qreal textWidth(qreal boxWidth) const;

    MacTextBlock text_;
};

}  // namespace orvelle
