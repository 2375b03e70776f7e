#pragma once

#include "ui/MacTheme.h"

#include <QWidget>

namespace orvelle {

class MacHoverWatch;
class MacTween;

// A white card that lights up under the pointer: grey 249 with a darker hairline while hovered. The
// change always fades (reduce motion does not turn it off). Give it a layout for its content.
class MacCardRow : public QWidget {
    Q_OBJECT
public:
    explicit MacCardRow(qreal radius, QWidget* parent = nullptr);

    bool isHovering() const;
    qreal hoverProgress() const;

    static constexpr QColor border = MacTheme::lineFaint;
    static constexpr QColor borderHover = MacTheme::lineCardRowHover;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent*) override;

private:
    class Rim;

    qreal radius_;
    MacHoverWatch* watch_;
    MacTween* tween_;
    Rim* rim_ = nullptr;
};

}  // namespace orvelle
