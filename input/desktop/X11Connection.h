#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <vector>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

class QSocketNotifier;

namespace orvelle::input {

// One Xlib connection on the main thread whose events are read from Qt's event loop. Parts of the
// desktop layer (raw input, synthetic keys, the front application) share it and subscribe to its events.
class X11Connection : public QObject {
    Q_OBJECT
public:
    // Opens $DISPLAY; isOpen() is false without an X server (Wayland-only sessions are not supported).
    explicit X11Connection(QObject* parent = nullptr) : X11Connection(QByteArray(), parent) {}
    // A named display (":1"); empty is $DISPLAY.
    explicit X11Connection(const QByteArray& displayName, QObject* parent = nullptr);
    ~X11Connection() override;

    bool isOpen() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    unsigned long root() const;

    using Handler = std::function<void(XEvent&)>;
    int subscribe(Handler handler);
    void unsubscribe(int id);
    // Adds to the events this connection takes from the root window (several parts share one mask).
    void selectRootEvents(long mask);
    // Reads and dispatches whatever the server has sent.
    void pump();

private:
    Display* display_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    int nextId_ = 1;
    std::vector<std::pair<int, Handler>> handlers_;
};

// While it lives, errors of this process's requests are dropped: a window or a device can be gone by
// the time the connection names it, which is no fault of the process. Ends with a round trip, so the
// errors of its requests arrive while it still lives.
class X11IgnoringErrors {
public:
    explicit X11IgnoringErrors(Display* d);
    ~X11IgnoringErrors();
    X11IgnoringErrors(const X11IgnoringErrors&) = delete;
    X11IgnoringErrors& operator=(const X11IgnoringErrors&) = delete;

private:
    Display* display_;
    void (*previous_)();  // the handler before, as Xlib declares it
};

}  // namespace orvelle::input
