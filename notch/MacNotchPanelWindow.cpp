/*
 * Builds the strip's and the coach mark's top-level windows from Qt widgets, with direct Xlib
 * calls for stickiness and click-through. Going from hidden to shown follows a fixed order: create
 * the native window, write its window manager properties, show it, then set its input region. The
 * strip's mouse setting is remembered in a flag, so it can change before a native window exists.
 * Without an X11 display the Xlib helpers do nothing.
 */
#include "notch/MacNotchPanelWindow.h"

#include "notch/MacNotchCoachArrow.h"
#include "notch/MacNotchPillStrip.h"
#include "notch/MacNotchStrip.h"
#include "notch/MacNotchVoice.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace orvelle {

namespace {

constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;

// Null without an application object or when Qt runs on a platform other than X11; callers test
// for it before any Xlib call.
Display* display() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) return x11->display();
    return nullptr;
}

// Runs from the constructors, before a native window exists, because changing window flags on a
// visible widget hides it.
void prepare(QWidget& w) {
    w.setWindowFlags(panelFlags);
    w.setAttribute(Qt::WA_ShowWithoutActivating);
    w.setAttribute(Qt::WA_TranslucentBackground);
    w.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    w.setFocusPolicy(Qt::NoFocus);
}

}  // namespace

namespace MacNotchX11 {

bool available() { return display() != nullptr; }

void makeSticky(QWidget& window) {
    Display* dpy = display();
    if (!dpy) return;
    const Window win = Window(window.winId());
    // All bits set means every workspace. Xlib takes format 32 data as an array of long, hence
    // unsigned long even where that is 64 bits wide.
    const unsigned long all = 0xFFFFFFFFul;
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&all), 1);
    Atom states[] = {XInternAtom(dpy, "_NET_WM_STATE_STICKY", False), XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False),
                     XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False), XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Appending keeps states already on the window, where replacing would drop them.
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(states), 4);
    XFlush(dpy);
}

void setInputShape(QWidget& window, bool empty) {
    Display* dpy = display();
    if (!dpy) return;
    const Window win = Window(window.winId());
    // An empty rectangle list leaves no input region, so clicks reach the window below while
    // painting is unaffected. A None mask removes the shape and restores the default region.
    if (empty) XShapeCombineRectangles(dpy, win, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    else XShapeCombineMask(dpy, win, ShapeInput, 0, 0, None, ShapeSet);
    XFlush(dpy);
}

// Gives -1 without X11 and 0 for an empty input region. Xlib allocates the array, so it is freed
// here.
int inputShapeRectangles(QWidget& window) {
    Display* dpy = display();
    if (!dpy) return -1;
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, Window(window.winId()), ShapeInput, &count, &ordering);
    if (rects) XFree(rects);
    return count;
}

}  // namespace MacNotchX11

MacNotchPanelWindow::MacNotchPanelWindow(const TextMeasurer& measurer) : measurer_(measurer) {
    prepare(*this);
    setWindowTitle(QStringLiteral("Orvelle strip"));
}

MacNotchPanelWindow::~MacNotchPanelWindow() = default;

void MacNotchPanelWindow::host(MacNotchStrip& strip) {
    if (view_) return;
    // The no-op deleter leaves ownership of the voice where it was, so the voice must outlive the
    // view's use of it.
    view_ = new MacNotchPillStrip(measurer_, std::shared_ptr<MacNotchVoice>(&strip.voice(), [](MacNotchVoice*) {}), this);
    view_->setGeometry(rect());
    view_->setValues(strip.values());
    // The QPointer turns null if the strip is destroyed first, and using view_ as context ends the
    // connection with the view.
    QPointer<MacNotchStrip> model(&strip);
    connect(&strip, &MacNotchStrip::changed, view_, [this, model] {
        if (model) view_->setValues(model->values());
    });
}

void MacNotchPanelWindow::resizeEvent(QResizeEvent*) {
    if (view_) view_->setGeometry(rect());
}

void MacNotchPanelWindow::setFrame(const QRectF& frame) {
    // Rounds outward to whole pixels: x 10.4 with width 20.3 becomes x 10 with width 21, so no
    // edge is cut off.
    setGeometry(frame.toAlignedRect());
    // Qt delays resize events for a hidden widget, so the view is sized here as well.
    if (view_) view_->setGeometry(rect());
}

void MacNotchPanelWindow::orderFront() {
    if (!QWidget::isVisible()) {
        // Forces the native window into being, so the properties are in place when the window
        // manager first maps it.
        winId();
        MacNotchX11::makeSticky(*this);
        show();
        applyInputShape();
    }
    raise();
}

void MacNotchPanelWindow::orderOut() { hide(); }

void MacNotchPanelWindow::setIgnoresMouse(bool ignores) {
    if (ignores == ignoresMouse_) return;
    ignoresMouse_ = ignores;
    applyInputShape();
}

void MacNotchPanelWindow::applyInputShape() {
    setAttribute(Qt::WA_TransparentForMouseEvents, ignoresMouse_);
    if (view_) view_->setAttribute(Qt::WA_TransparentForMouseEvents, ignoresMouse_);
    // The guard avoids creating a native window just to shape it; orderFront applies the
    // remembered flag later.
    if (QWidget::isVisible() || testAttribute(Qt::WA_WState_Created)) MacNotchX11::setInputShape(*this, ignoresMouse_);
}

MacNotchCoachWindow::MacNotchCoachWindow() : arrow_(new MacNotchCoachArrow(this)) {
    prepare(*this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(32, 32);
}

void MacNotchCoachWindow::orderFront() {
    if (!QWidget::isVisible()) {
        winId();
        MacNotchX11::makeSticky(*this);
        show();
        // The Qt attribute acts only inside this application; the empty X11 region lets clicks
        // through to other programs.
        MacNotchX11::setInputShape(*this, true);
    }
    raise();
}

}  // namespace orvelle
