#pragma once

#include "ui/WrappingChipsModel.h"

#include <QWidget>

namespace orvelle::ui {

class FlowLayout;
class Chip;

// A block of chips, one per term, that wraps onto as many rows as its width allows (FlowLayout, 8 points
// apart). Its state lives in model(); a chip's identity is its term, so a chip that stays in the terms
// keeps its hover and animations when the list changes.
class WrappingChips : public QWidget {
    Q_OBJECT
public:
    using Style = ChipStyle;

    explicit WrappingChips(QWidget* parent = nullptr);
    // A block set up at once; `onSelect` empty: no chip can be clicked.
    WrappingChips(const QStringList& terms, const std::optional<QString>& selected, bool isFilled, Style style,
                     std::function<bool(const QString&)> isActionable,
                     std::function<void(const std::optional<QString>&)> onHoverChange,
                     std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

    WrappingChipsModel* model() const { return model_; }
    Chip* chip(const QString& term) const;

    static constexpr qreal spacing = 8;

private:
    void rebuild();

    WrappingChipsModel* model_;
    FlowLayout* flow_;
};

}  // namespace orvelle::ui
