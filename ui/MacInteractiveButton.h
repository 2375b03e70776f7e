#pragma once

#include "ui/MacInteractiveStyle.h"

#include <QAbstractButton>

namespace orvelle {

class MacTween;

// The base of every button of the kit: it applies a MacInteractiveStyle (ground, colour multiply,
// opacity, underline; the pointing hand) and lets the subclass paint only its label.
//
// The style's padding is an outset (MacOutset): the widget is that much larger than its layout box, the
// ground is painted over the whole widget and the whole widget takes hover and clicks.
class MacInteractiveButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MacInteractiveButton(MacInteractiveStyle style, QWidget* parent = nullptr);

    const MacInteractiveStyle& interactiveStyle() const { return style_; }
    void setInteractiveStyle(const MacInteractiveStyle& style);

    // Pointer over an enabled button (cleared when it leaves or the button is disabled).
    bool isHovering() const { return hovering_; }
    MacInteractiveStyle::Phase phase() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // What the label is drawn with in the current state.
    struct LabelLook {
        std::optional<QColor> color;  // set by the ghost look: draw the label in this colour
        bool underline = false;
    };
    // The label's own size (the layout size of the button).
    virtual QSize labelSizeHint() const = 0;
    virtual void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) = 0;
    // The label's rectangle inside the widget (the widget less the outset).
    QRectF labelRect() const;
    // Called when the hover changes, for labels that draw their own hover (the `own` look).
    virtual void hoverChanged(bool) {}

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void setHovering(bool hovering);
    void updateCursor();

    MacInteractiveStyle style_;
    bool hovering_ = false;
    MacTween* hoverTween_;
    MacTween* pressTween_;
};

}  // namespace orvelle
