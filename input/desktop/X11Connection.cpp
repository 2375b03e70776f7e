/*
 * Events take one path here: the socket notifier, or the dispatcher just before it sleeps, calls
 * pump(), which drains Xlib's queue and hands each event to the handlers in order of subscription.
 * If the display cannot be opened, the object stays inert and its methods do nothing or return 0.
 * The error guard stands apart and works on the whole process.
 */
#include "input/desktop/X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace orvelle::input {

X11Connection::X11Connection(const QByteArray& displayName, QObject* parent) : QObject(parent) {
    display_ = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display_) return;
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Connection::pump);
    // Xlib may read events into its queue while waiting for a reply; pick those up before sleeping.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &X11Connection::pump);
}

X11Connection::~X11Connection() {
    // Goes before XCloseDisplay, which closes the descriptor the notifier watches; left to
    // QObject's child cleanup, it would outlive that descriptor.
    delete notifier_;
    if (display_) XCloseDisplay(display_);
}

unsigned long X11Connection::root() const { return display_ ? DefaultRootWindow(display_) : 0; }

void X11Connection::selectRootEvents(long mask) {
    if (!display_) return;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, DefaultRootWindow(display_), &attributes);
    // XSelectInput replaces this client's mask, so the bits already selected are merged in.
    XSelectInput(display_, DefaultRootWindow(display_), attributes.your_event_mask | mask);
    XFlush(display_);
}

int X11Connection::subscribe(Handler handler) {
    // Ids start at 1, which leaves 0 free to mean no subscription.
    handlers_.emplace_back(nextId_, std::move(handler));
    return nextId_++;
}

void X11Connection::unsubscribe(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

void X11Connection::pump() {
    if (!display_) return;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
        // True just for generic events such as XInput 2's; their payload lives until
        // XFreeEventData, so handlers must copy what they keep.
        const bool cookie = XGetEventData(display_, &event.xcookie);
        // A handler may unsubscribe while we walk the list.
        const auto handlers = handlers_;
        // A handler removed during this event may still get it; one added starts with the next.
        for (const auto& [id, handler] : handlers) handler(event);
        if (cookie) XFreeEventData(display_, &event.xcookie);
    }
}

// Xlib has one error handler per process, so nested guards must end in reverse order.
X11IgnoringErrors::X11IgnoringErrors(Display* d)
    : display_(d), previous_(reinterpret_cast<void (*)()>(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }))) {}

X11IgnoringErrors::~X11IgnoringErrors() {
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

}  // namespace orvelle::input
