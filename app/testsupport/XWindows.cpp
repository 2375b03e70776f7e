/*
 * Talks to the X server over one Xlib connection to list top-level windows, read their pixels and
 * send them input. Window records are snapshots: a window may move or vanish after it was listed,
 * and later calls use the stored id and size. Apart from isOpen(), the methods need a display that
 * did open, so check that first.
 */
#include "app/testsupport/XWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace orvelle::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

// A window can go between listing it and asking after it (the program under test closes or destroys
// it); Xlib's default answer to that is to end the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// The error handler is process-wide, so it covers other Xlib connections in this process too.
XWindows::XWindows() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreError); }

XWindows::~XWindows() {
    if (display_) XCloseDisplay(dpy(display_));
}

QSize XWindows::screenSize() const {
    XWindowAttributes root;
    XGetWindowAttributes(dpy(display_), DefaultRootWindow(dpy(display_)), &root);
    return {root.width, root.height};
}

// Walks the root's direct children, which X lists from bottom to top of the stack, so find()
// returns the lowest match.
std::vector<XWindows::Window> XWindows::viewable() const {
    std::vector<Window> found;
    Display* d = dpy(display_);
    ::Window rootWindow = DefaultRootWindow(d), root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, rootWindow, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window destroyed since the listing makes the call return zero and is skipped, as are
        // unmapped ones.
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        char* name = nullptr;
        XFetchName(d, children[i], &name);
        int x = 0, y = 0;
        ::Window child;
        // Maps the window's own origin to root coordinates, which stay right even if its parent is
        // not the root.
        XTranslateCoordinates(d, children[i], rootWindow, 0, 0, &x, &y, &child);
        found.push_back({children[i], QString::fromUtf8(name ? name : ""), {x, y}, {attributes.width, attributes.height}});
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

std::optional<XWindows::Window> XWindows::find(const std::function<bool(const Window&)>& matches) const {
    for (const auto& w : viewable()) {
        if (matches(w)) return w;
    }
    return std::nullopt;
}

QImage XWindows::grab(const Window& window) const {
    XImage* image = XGetImage(dpy(display_), window.id, 0, 0, window.size.width(), window.size.height(), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(window.size, QImage::Format_RGB32);
    for (int y = 0; y < window.size.height(); ++y) {
        // The X pixel's top byte is not dependable alpha, so it is forced to opaque.
        for (int x = 0; x < window.size.width(); ++x) out.setPixel(x, y, 0xff000000u | XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return out;
}

void XWindows::click(QPoint at) const {
    // Screen -1 means the one the pointer is on. The move comes first because button events carry
    // no position.
    XTestFakeMotionEvent(dpy(display_), -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(dpy(display_), 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy(display_), 1, False, CurrentTime);
    // No reply is awaited, so without the flush the events could sit in Xlib's buffer.
    XFlush(dpy(display_));
}

void XWindows::close(const Window& window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(dpy(display_), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy(display_), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which
    // decides whether to close.
    XSendEvent(dpy(display_), window.id, False, NoEventMask, &event);
    XFlush(dpy(display_));
}

}  // namespace orvelle::testing
