#pragma once

#include <QRectF>
#include <QRegion>

namespace orvelle::notch {

class NotchStrip;

// The strip's window as the panel controller drives it: frameless, never takes focus, above other
// windows on every workspace, click-through outside the parts it is told take clicks. Frames are global
// logical pixels.
class NotchPanelSurface {
public:
    virtual ~NotchPanelSurface() = default;
    virtual bool isVisible() const = 0;
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // The parts of the window that take clicks, in its own coordinates; everywhere else clicks go through
    // to the windows below (all of it when empty).
    virtual void setClickArea(const QRegion& area) = 0;
    // The strip the window paints; set once.
    virtual void host(NotchStrip& strip) = 0;
};

// The coach mark's small window: always click-through.
class NotchCoachSurface {
public:
    virtual ~NotchCoachSurface() = default;
    virtual bool isVisible() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

}  // namespace orvelle::notch
