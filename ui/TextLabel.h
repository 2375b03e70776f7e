#pragma once

#include "ui/TextBlock.h"

#include <QWidget>

namespace orvelle::ui {

// A paragraph as a widget: the text wraps at the width the layout gives it and the widget is as tall as
// the wrapped text (height for width). Its natural width is the unwrapped text's.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(TextBlock block, QColor color, QWidget* parent = nullptr);

    const TextBlock& block() const { return block_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextBlock block_;
    QColor color_;
};

}  // namespace orvelle::ui
