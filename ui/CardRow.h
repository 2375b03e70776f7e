#pragma once

#include "ui/Theme.h"

#include <QWidget>

namespace orvelle::ui {

class HoverWatch;
class Tween;

// A white card that lights up under the pointer: grey 249 with a darker hairline while hovered. The
// change always fades (reduce motion does not turn it off). Give it a layout for its content.
class CardRow : public QWidget {
    Q_OBJECT
public:
    explicit CardRow(qreal radius, QWidget* parent = nullptr);

    bool isHovering() const;
    qreal hoverProgress() const;

    static constexpr QColor border = Theme::lineFaint;
    static constexpr QColor borderHover = Theme::lineCardRowHover;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal radius_;
    HoverWatch* watch_;
    Tween* tween_;
};

}  // namespace orvelle::ui
