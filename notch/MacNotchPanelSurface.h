#pragma once

#include <QRectF>

namespace orvelle {

class MacNotchStrip;

// The strip's window as the panel controller drives it: frameless, never takes focus, above other
// windows on every workspace, click-through unless told otherwise. Frames are global logical pixels.
class MacNotchPanelSurface {
public:
    virtual ~MacNotchPanelSurface() = default;
    virtual bool isVisible() const = 0;
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;
    // The strip the window paints; set once.
    virtual void host(MacNotchStrip& strip) = 0;
};

// The coach mark's small window: always click-through.
class MacNotchCoachSurface {
public:
    virtual ~MacNotchCoachSurface() = default;
    virtual bool isVisible() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

}  // namespace orvelle
