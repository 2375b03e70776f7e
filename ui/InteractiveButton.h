#pragma once

#include "ui/InteractiveStyle.h"

#include <QAbstractButton>
#include <QPainterPath>

#include <memory>

namespace orvelle::ui {

class PointingHand;
class Tween;

// The base of every button of the kit: it applies a InteractiveStyle (ground, colour multiply,
// opacity, underline; the pointing hand) and lets the subclass paint only its label.
//
// The style's padding is an outset (Outset): the widget is that much larger than its layout box, the
// ground is painted over the whole padded area and the whole padded area takes hover and clicks. A label
// that draws beyond its box (a shadow) declares that as `labelBleed()`: the widget grows by it too, but
// the bleed takes neither hover nor clicks.
//
// Tab reaches it (a click leaves the focus where it was), Space and Enter press it, and while it holds the
// keyboard focus it wears the focus ring just inside the edge of its hit area, following its outline.
class InteractiveButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit InteractiveButton(InteractiveStyle style, QWidget* parent = nullptr);
    ~InteractiveButton() override;

    const InteractiveStyle& interactiveStyle() const { return style_; }
    void setInteractiveStyle(const InteractiveStyle& style);

    // Pointer over an enabled button (cleared when it leaves or the button is disabled).
    bool isHovering() const { return hovering_; }
    InteractiveStyle::Phase phase() const;
    // Whether this button holds the pointing hand up.
    bool showsPointingHand() const;
    // How far the hover and press transitions have run (0 at rest, 1 fully hovered or pressed).
    qreal hoverProgress() const;
    qreal pressProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A button that shows only under the pointer or the keyboard (a row's delete) stays in the Tab order
    // and on the bus while it is not drawn.
    void setPainted(bool painted);
    bool isPainted() const { return painted_; }

protected:
    // What the label is drawn with in the current state.
    struct LabelLook {
        std::optional<QColor> color;  // set by the ghost look: draw the label in this colour
        bool underline = false;
    };
    // The label's own size (the layout size of the button).
    virtual QSize labelSizeHint() const = 0;
    virtual void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) = 0;
    // How far the label's drawing reaches beyond its box on each side (shadows); none by default.
    virtual QMargins labelBleed() const { return {}; }
    // Subclasses whose bleed is not empty call this once their state is set up.
    void updateOutset();
    // The label's rectangle inside the widget (the widget less the outset).
    QRectF labelRect() const;
    // The area that takes hover and clicks: the label and the style's padding.
    QRect hitRect() const;
    // Whether a point takes hover and clicks: inside hitRect() unless the label has a shape of its own.
    virtual bool isInside(const QPoint& pos) const { return hitRect().contains(pos); }
    // The outline of the button's shape drawn for a rectangle (the focus ring's, for the hit area inset by
    // half the ring): the ground's rounded rectangle by default.
    virtual QPainterPath outline(const QRectF& rect) const;
    // Called when the hover changes, for labels that draw their own hover (the `own` look).
    virtual void hoverChanged(bool) {}

    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void paintLabelLooking(QPainter& painter, const InteractiveStyle::Look& look);
    void pointerInside(bool inside);
    void setHovering(bool hovering);

    InteractiveStyle style_;
    bool hovering_ = false;
    bool inside_ = false;
    bool painted_ = true;
    Tween* hoverTween_;
    Tween* pressTween_;
    std::unique_ptr<PointingHand> hand_;
};

}  // namespace orvelle::ui
