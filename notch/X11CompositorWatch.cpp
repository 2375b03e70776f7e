/*
 * Learns whether compositing is on by asking the X server who owns the screen's selection,
 * _NET_WM_CM_S0 for screen 0. Ownership events only prompt a new question; the answer comes from
 * the server each time. Without XFixes the value read at construction stays.
 */
#include "notch/X11CompositorWatch.h"

#include "input/desktop/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace orvelle::notch {

X11CompositorWatch::X11CompositorWatch(input::X11Connection& x, QObject* parent) : QObject(parent), x_(x) {
    Display* d = x_.display();
    if (!d) return;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(d));
    selection_ = XInternAtom(d, name.constData(), False);
    int error = 0;
    if (XFixesQueryExtension(d, &fixesEvent_, &error)) {
        int major = 5, minor = 0;
        XFixesQueryVersion(d, &major, &minor);
        // Asked for before the owner is first read below, so a change in between still arrives as
        // an event.
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), Atom(selection_),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        subscription_ = x_.subscribe([this](XEvent& e) {
            if (e.type != fixesEvent_ + XFixesSelectionNotify) return;
            if (reinterpret_cast<XFixesSelectionNotifyEvent&>(e).selection == Atom(selection_)) read();
        });
    } else {
        fixesEvent_ = -1;
    }
    compositing_ = XGetSelectionOwner(d, Atom(selection_)) != None;
    XFlush(d);
}

X11CompositorWatch::~X11CompositorWatch() {
    if (subscription_) x_.unsubscribe(subscription_);
}

void X11CompositorWatch::read() {
    const bool now = XGetSelectionOwner(x_.display(), Atom(selection_)) != None;
    // One compositor taking over from another can leave the answer as it was, and then no signal
    // goes out.
    if (now == compositing_) return;
    compositing_ = now;
    emit compositingChanged(now);
}

}  // namespace orvelle::notch
