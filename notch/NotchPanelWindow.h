#pragma once

#include "notch/NotchPanelSurface.h"

#include <QWidget>

#include <memory>

namespace orvelle::ui { class TextMeasurer; }
namespace orvelle::notch {

class NotchCoachArrow;
class NotchPillStrip;
class X11CompositorWatch;

// The strip's real window: a frameless tool window above the others on every workspace that never takes
// the focus; outside the strip's controls clicks go through to the windows below (an empty X11 input
// shape while the pointer is off the strip). Where no compositor runs, clear pixels would show black:
// the window is then cut to the pill's outline (its X shape) and follows it as the strip changes size.
class NotchPanelWindow final : public QWidget, public NotchPanelSurface {
    Q_OBJECT
public:
    NotchPanelWindow(const ui::TextMeasurer& measurer, X11CompositorWatch& compositor);
    ~NotchPanelWindow() override;

    bool isVisible() const override { return QWidget::isVisible(); }
    QRectF frame() const override { return geometry(); }
    void setFrame(const QRectF& frame) override;
    void orderFront() override;
    void orderOut() override;
    void setIgnoresMouse(bool ignores) override;
    void host(NotchStrip& strip) override;

    bool ignoresMouse() const { return ignoresMouse_; }
    NotchPillStrip* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void applyInputShape();
    void applyOutline();
    const ui::TextMeasurer& measurer_;
    X11CompositorWatch& compositor_;
    NotchPillStrip* view_ = nullptr;
    bool ignoresMouse_ = true;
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
// The window's input shape: none at all (every click goes through), or the whole window.
void setInputShape(QWidget& window, bool empty);
// The number of rectangles of the window's input shape (for tests), -1 without X11.
int inputShapeRectangles(QWidget& window);
}  // namespace NotchX11

}  // namespace orvelle::notch
