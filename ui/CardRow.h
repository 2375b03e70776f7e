#pragma once

#include "ui/Theme.h"

#include "ui/WholeButton.h"

namespace orvelle::ui {

class HoverWatch;
class Tween;

// A white card, one button as a whole, that lights up under the pointer: grey 249 with a darker hairline
// while hovered. The change always fades (reduce motion does not turn it off). Give it a layout for its
// content and an accessible name that says what it shows.
class CardRow : public WholeButton {
    Q_OBJECT
public:
    explicit CardRow(qreal radius, QWidget* parent = nullptr);

    bool isHovering() const;
    qreal hoverProgress() const;

    static constexpr QColor border = Theme::lineFaint;
    static constexpr QColor borderHover = Theme::lineCardRowHover;

protected:
    void paintEvent(QPaintEvent*) override;
    QPainterPath outline(const QRectF& rect) const override;

private:
    qreal radius_;
    HoverWatch* watch_;
    Tween* tween_;
};

}  // namespace orvelle::ui
