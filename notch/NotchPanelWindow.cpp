/*
 * Puts the strip and the coach mark into X11 windows that take no focus and let clicks through
 * outside given areas. The click area arrives in logical pixels, is converted to device pixels and
 * becomes the window's input shape. What the strip paints comes from its values through a child
 * view, whose outline is cut out as a mask when no compositor runs. Shapes need a native window,
 * so a click area set early is only stored until orderFront() creates one.
 */
#include "notch/NotchPanelWindow.h"

#include "input/desktop/X11OwnWindows.h"
#include "notch/NotchCoachArrow.h"
#include "notch/NotchPillStrip.h"
#include "notch/NotchStrip.h"
#include "notch/NotchVoice.h"
#include "notch/X11CompositorWatch.h"

#include <QGuiApplication>

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace orvelle::notch {

namespace {

// Bypassing the window manager means it neither places nor decorates the window, so the frame
// stays as set.
constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                                       Qt::X11BypassWindowManagerHint;

// Null without an application or on a platform other than X11; the functions in NotchX11 then do
// nothing or return an empty result.
Display* display() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) return x11->display();
    return nullptr;
}

// Must run before the native window is created, since translucency needs a visual with an alpha
// channel.
void prepare(QWidget& w) {
    w.setWindowFlags(panelFlags);
    w.setAttribute(Qt::WA_ShowWithoutActivating);
    w.setAttribute(Qt::WA_TranslucentBackground);
    w.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    w.setFocusPolicy(Qt::NoFocus);
}

}  // namespace

namespace NotchX11 {

bool available() { return display() != nullptr; }

void makeSticky(QWidget& window) {
    Display* dpy = display();
    if (!dpy) return;
    const Window win = Window(window.winId());
    // All 32 bits set means every desktop. Xlib expects format 32 data as longs, even where a long
    // has 64 bits.
    const unsigned long all = 0xFFFFFFFFul;
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&all), 1);
    Atom states[] = {XInternAtom(dpy, "_NET_WM_STATE_STICKY", False), XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False),
                     XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False), XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Appending keeps the state atoms that are already on the window.
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(states), 4);
    XFlush(dpy);
}

// At a ratio of 1.5 a control from x = 1 to 4 covers 1.5 to 6 and becomes pixels 1 to 6.
// Rectangles that overlap after rounding merge in the region.
QRegion deviceRegion(const QRegion& area, qreal ratio) {
    if (ratio == 1.0) return area;
    QRegion device;
    // Every device pixel a control touches takes the click: at 1.5 a control's edge falls inside a pixel.
    for (const QRect& r : area)
        device += QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
    return device;
}

// An empty area sends no rectangles, which sets an empty shape: every click then passes through.
void setInputShape(QWidget& window, const QRegion& area) {
    Display* dpy = display();
    if (!dpy) return;
    std::vector<XRectangle> rects;
    for (const QRect& r : deviceRegion(area, window.devicePixelRatioF()))
        rects.push_back({short(r.x()), short(r.y()), static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
    // YXBanded promises the server sorted rectangles; they come straight from a QRegion, which
    // keeps them in that order.
    XShapeCombineRectangles(dpy, Window(window.winId()), ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                            YXBanded);
    XFlush(dpy);
}

namespace {

// No value means there is no X11 display, which differs from an empty region. The server's list is
// copied before it is freed.
std::optional<QRegion> shape(QWidget& window, int kind) {
    Display* dpy = display();
    if (!dpy) return std::nullopt;
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, Window(window.winId()), kind, &count, &ordering);
    QRegion shape;
    for (int i = 0; i < count; ++i) shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects) XFree(rects);
    return shape;
}

}  // namespace

std::optional<QRegion> inputShape(QWidget& window) { return shape(window, ShapeInput); }

std::optional<QRegion> boundingShape(QWidget& window) { return shape(window, ShapeBounding); }

// -1 stands for no X11 display, 0 for an empty shape.
int inputShapeRectangles(QWidget& window) {
    const auto shape = inputShape(window);
    return shape ? int(shape->rectCount()) : -1;
}

}  // namespace NotchX11

NotchPanelWindow::NotchPanelWindow(const ui::TextMeasurer& measurer, X11CompositorWatch& compositor,
                                   input::X11OwnWindows& ownWindows)
    : measurer_(measurer), compositor_(compositor), ownWindows_(ownWindows) {
    prepare(*this);
    setWindowTitle(QStringLiteral("Orvelle strip"));
    connect(&compositor_, &X11CompositorWatch::compositingChanged, this, &NotchPanelWindow::applyOutline);
}

// With a compositor the translucent background already hides what lies outside the strip, so any
// mask is removed. Without one the mask must follow each change of outline.
void NotchPanelWindow::applyOutline() {
    if (compositor_.isCompositing() || !view_) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    QRegion outline(view_->shownOutline().toFillPolygon().toPolygon());
    // An empty region would mean no cut at all: a strip with no size keeps one pixel at the top edge.
    if (outline.isEmpty()) outline = QRegion(width() / 2, 0, 1, 1);
    if (outline != mask()) setMask(outline);
}

NotchPanelWindow::~NotchPanelWindow() {
    // winId() would create a native window just to unregister it, so a window that was never
    // created is left out.
    if (testAttribute(Qt::WA_WState_Created)) ownWindows_.remove(winId());
}

void NotchPanelWindow::host(NotchStrip& strip) {
    if (view_) return;
    // The strip owns its voice, so the shared pointer gets a deleter that does nothing, and the
    // strip must outlive the view.
    view_ = new NotchPillStrip(measurer_, std::shared_ptr<NotchVoice>(&strip.voice(), [](NotchVoice*) {}), this);
    view_->setGeometry(rect());
    view_->setValues(strip.values());
    QPointer<NotchStrip> model(&strip);
    connect(&strip, &NotchStrip::changed, view_, [this, model] {
        if (model) view_->setValues(model->values());
    });
    connect(view_, &NotchPillStrip::outlineChanged, this, &NotchPanelWindow::applyOutline);
    applyOutline();
}

bool NotchPanelWindow::event(QEvent* event) {
    // X reads the input shape in device pixels, whose size differs from screen to screen.
    bool ratioMayChange = event->type() == QEvent::ScreenChangeInternal;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    ratioMayChange = ratioMayChange || event->type() == QEvent::DevicePixelRatioChange;
#endif
    // The base class handles the event before the ratio is read and compared.
    const bool handled = QWidget::event(event);
    if (ratioMayChange) followPixelRatio();
    return handled;
}

void NotchPanelWindow::followPixelRatio() {
    // Compares with the ratio the shape was last sent for, so an unchanged one sends nothing to
    // the server.
    if (devicePixelRatioF() != shapeRatio_) applyInputShape();
}

void NotchPanelWindow::resizeEvent(QResizeEvent*) {
    if (view_) view_->setGeometry(rect());
}

void NotchPanelWindow::setFrame(const QRectF& frame) {
    setGeometry(frame.toAlignedRect());
    // A hidden widget gets its resize event only when it is shown, so the view is sized here as
    // well.
    if (view_) view_->setGeometry(rect());
    // A frame on another screen may have other device pixels.
    followPixelRatio();
}

void NotchPanelWindow::orderFront() {
    if (!QWidget::isVisible()) {
        // Creates the native window, which the properties, the input shape and the registration
        // below all need.
        winId();
        NotchX11::makeSticky(*this);
        applyInputShape();
        // Watched before it shows, on a window the server already has.
        if (Display* dpy = display()) XSync(dpy, False);
        ownWindows_.add(winId());
        show();
    }
    raise();
}

void NotchPanelWindow::orderOut() { hide(); }

void NotchPanelWindow::setClickArea(const QRegion& area) {
    if (area == clickArea_) return;
    clickArea_ = area;
    applyInputShape();
}

void NotchPanelWindow::applyInputShape() {
    // Asking for winId() here would create the window too early; orderFront() applies the stored
    // area once it exists.
    if (!testAttribute(Qt::WA_WState_Created)) return;
    shapeRatio_ = devicePixelRatioF();
    NotchX11::setInputShape(*this, clickArea_);
}

NotchCoachWindow::NotchCoachWindow() : arrow_(new NotchCoachArrow(this)) {
    prepare(*this);
    // Named for screen readers only: a title would make it one more window of the application's.
    setAccessibleName(accessibleWindowName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(32, 32);
}

void NotchCoachWindow::orderFront() {
    if (!QWidget::isVisible()) {
        winId();
        NotchX11::makeSticky(*this);
        show();
        // The Qt attribute acts on this application's own event delivery; the empty shape makes
        // the server pass clicks to other programs' windows too.
        NotchX11::setInputShape(*this, QRegion());
    }
    raise();
}

}  // namespace orvelle::notch
