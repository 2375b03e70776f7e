#pragma once

#include "notch/NotchPanelSurface.h"

#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

namespace orvelle::input { class X11OwnWindows; }
namespace orvelle::ui { class TextMeasurer; }
namespace orvelle::notch {

class NotchCoachArrow;
class NotchPillStrip;
class X11CompositorWatch;

// The strip's real window: frameless, above the others on every workspace, and left alone by the window
// manager (override-redirect), which would otherwise frame, move, focus or restack it and hold back where
// it learns it is. Outside the strip's controls clicks go through to the windows below (its X11 input
// shape is the click area), and X itself tells the press watch when the pointer is on it. Where no
// compositor runs, clear pixels would show black: the window is then cut to the pill's outline (its X
// shape) and follows it as the strip changes size.
class NotchPanelWindow final : public QWidget, public NotchPanelSurface {
    Q_OBJECT
public:
    NotchPanelWindow(const ui::TextMeasurer& measurer, X11CompositorWatch& compositor, input::X11OwnWindows& ownWindows);
    ~NotchPanelWindow() override;

    bool isVisible() const override { return QWidget::isVisible(); }
    QRectF frame() const override { return geometry(); }
    void setFrame(const QRectF& frame) override;
    void orderFront() override;
    void orderOut() override;
    void setClickArea(const QRegion& area) override;
    void host(NotchStrip& strip) override;

    const QRegion& clickArea() const { return clickArea_; }
    NotchPillStrip* view() const { return view_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void applyInputShape();
    // Gives X the click area again when the window's device pixels changed since it last did.
    void followPixelRatio();
    void applyOutline();
    const ui::TextMeasurer& measurer_;
    X11CompositorWatch& compositor_;
    input::X11OwnWindows& ownWindows_;
    NotchPillStrip* view_ = nullptr;
    QRegion clickArea_;
    qreal shapeRatio_ = 0;
};

// The coach mark's window: always click-through.
class NotchCoachWindow final : public QWidget, public NotchCoachSurface {
    Q_OBJECT
public:
    NotchCoachWindow();
    static inline const QString accessibleWindowName = QStringLiteral("Orvelle hint");
    bool isVisible() const override { return QWidget::isVisible(); }
    void setFrame(const QRectF& frame) override { setGeometry(frame.toAlignedRect()); }
    void orderFront() override;
    void orderOut() override { hide(); }

private:
    NotchCoachArrow* arrow_;
};

namespace NotchX11 {
// Whether windows live on an X11 display.
bool available();
// Puts a window on every workspace (EWMH).
void makeSticky(QWidget& window);
// The window's input shape: where it takes clicks (none at all: every click goes through). `area` is in
// the window's logical pixels; X takes it in device pixels.
void setInputShape(QWidget& window, const QRegion& area);
// `area` in device pixels at `ratio`: every device pixel that a logical one covers, even in part.
QRegion deviceRegion(const QRegion& area, qreal ratio);
// The window's input shape in device pixels as X has it (for tests); none without X11.
std::optional<QRegion> inputShape(QWidget& window);
// Where X draws the window, its cut, in device pixels (for tests); none without X11.
std::optional<QRegion> boundingShape(QWidget& window);
// The number of rectangles of the window's input shape (for tests), -1 without X11.
int inputShapeRectangles(QWidget& window);
}  // namespace NotchX11

}  // namespace orvelle::notch
