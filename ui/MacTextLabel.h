#pragma once

#include "ui/MacTextBlock.h"

#include <QWidget>

namespace orvelle {

// A paragraph as a widget: the text wraps at the width the layout gives it and the widget is as tall as
// the wrapped text (height for width). Its natural width is the unwrapped text's.
class MacTextLabel : public QWidget {
    Q_OBJECT
public:
    MacTextLabel(MacTextBlock block, QColor color, QWidget* parent = nullptr);

    const MacTextBlock& block() const { return block_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MacTextBlock block_;
    QColor color_;
};

}  // namespace orvelle
