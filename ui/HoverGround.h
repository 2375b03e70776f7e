#pragma once

#include <QMargins>
#include <QWidget>

namespace orvelle::ui {

class HoverWatch;
class Tween;

// The ground look for things that are not buttons: a grey rounded ground shows behind the content while
// the pointer is over it and the view is enabled. The ground and the hover area reach `padding` beyond
// the content without changing its layout size (an outset, see Outset). Give it a layout or a content
// widget; the content sits inside the padding.
class HoverGround : public QWidget {
    Q_OBJECT
public:
    HoverGround(qreal radius, QMargins padding, QWidget* parent = nullptr);
    // Wraps `content` (reparented into this ground).
    HoverGround(QWidget* content, qreal radius, QMargins padding, QWidget* parent = nullptr);

    // The pointer is over the padded area (recorded also while disabled; only the ground needs enabled).
    bool isHovering() const;
    // Whether the ground is (being) shown, and how far its transition has run.
    bool showsGround() const { return isEnabled() && isHovering(); }
    qreal groundProgress() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void follow();

    qreal radius_;
    QMargins padding_;
    HoverWatch* watch_;
    Tween* ground_;
};

}  // namespace orvelle::ui
