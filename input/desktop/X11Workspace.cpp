/*
 * Tells which application has the focus, reports when that changes and watches processes for their
 * end. A change of the root window's active-window property leads to frontmost(), which finds a
 * window and has describe() turn it into a process id and names; the activated signal follows if
 * the id is known and differs from the last one. Termination watches sit in a map by id. Their
 * callbacks run from the event loop, and erasing the map entry is what cancels them.
 */
#include "input/desktop/X11Workspace.h"

#include "input/desktop/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvelle::input {

// The name is lower-cased here while the id is compared as it stands, so a class of "XTerm"
// matches "xterm".
bool Workspace::isTerminal(const RunningApplication& app) {
    static const QStringList terminals{
        "xterm", "uxterm", "gnome-terminal-server", "gnome-terminal", "konsole", "xfce4-terminal", "terminator",
        "tilix", "alacritty", "kitty", "urxvt", "rxvt", "st", "st-256color", "wezterm", "org.wezfurlong.wezterm",
        "foot", "lxterminal", "mate-terminal", "qterminal", "sakura", "terminology", "guake", "yakuake",
        "com.mitchellh.ghostty", "ptyxis", "kgx", "org.gnome.console"};
    return terminals.contains(app.appId) || terminals.contains(app.name.toLower());
}

struct X11Workspace::Watch {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Watch() {
        // The notifier goes before the descriptor is closed, so it does not watch a closed or
        // reused number.
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
};

X11Workspace::X11Workspace(X11Connection& x, QObject* parent) : Workspace(parent), x_(x) {
    Display* d = x_.display();
    if (!d) return;
    x_.selectRootEvents(PropertyChangeMask);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    subscription_ = x_.subscribe([this, active](XEvent& e) {
        if (e.type != PropertyNotify || e.xproperty.atom != active) return;
        const auto front = frontmost();
        // Zero stands for no known application. Moving between two windows of one process emits
        // nothing, but 100, none, 100 emits 100 twice, since the gap resets lastFront_.
        const qint64 pid = front ? front->pid : 0;
        if (pid != lastFront_) {
            lastFront_ = pid;
            if (pid) emit activated(pid);
        }
    });
}

X11Workspace::~X11Workspace() {
    if (subscription_) x_.unsubscribe(subscription_);
}

qint64 X11Workspace::ownPid() const { return QCoreApplication::applicationPid(); }

std::optional<bool> X11Workspace::ownFocusTakesText() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    QObject* focus = QGuiApplication::focusObject();
    if (!focus) return false;
    // As an input method asks: a field answers that it takes text, a button does not.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Signal 0 just tests for existence, and EPERM means the process is there but may not be
// signalled. Zero and negative ids would address process groups, hence pid > 0.
bool X11Workspace::isRunning(qint64 pid) const { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

std::optional<RunningApplication> X11Workspace::describe(unsigned long window) const {
    Display* d = x_.display();
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    // Walk up from the window until one names its process (a focus may sit on a child window).
    for (Window w = window; w && w != DefaultRootWindow(d);) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success && data && count == 1) {
            RunningApplication app;
            // Xlib hands back 32-bit property items as C longs, whatever the size of long, hence
            // the cast.
            app.pid = qint64(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
            XClassHint hint{};
            if (XGetClassHint(d, w, &hint)) {
                app.appId = QString::fromUtf8(hint.res_name).toLower();
                app.name = QString::fromUtf8(hint.res_class);
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            return app;
        }
        if (data) XFree(data);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        w = parent;
    }
    return std::nullopt;
}

std::optional<RunningApplication> X11Workspace::frontmost() const {
    Display* d = x_.display();
    if (!d) return std::nullopt;
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success && data && count == 1)
        window = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    // With no active window named on the root, the input focus decides; PointerRoot and None are
    // not windows to describe.
    if (!window) {
        int revert = 0;
        XGetInputFocus(d, &window, &revert);
        if (window == PointerRoot || window == None) return std::nullopt;
    }
    return describe(window);
}

int X11Workspace::watchTermination(qint64 pid, std::function<void()> fn) {
    // A process descriptor becomes readable when the process ends, which is what the notifier
    // below waits for.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    const int id = nextWatch_++;
    auto watch = std::make_unique<Watch>();
    watch->fd = fd;
    if (fd < 0) {
        // Already gone (or not ours to see): tell at once, from the event loop.
        QMetaObject::invokeMethod(this, [this, id, fn] {
            // The erase finds nothing if the watch was cancelled before this queued call ran, and
            // then fn stays uncalled.
            if (watches_.erase(id)) fn();
        }, Qt::QueuedConnection);
    } else {
        watch->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(watch->notifier.get(), &QSocketNotifier::activated, this, [this, id, fn] {
            const auto it = watches_.find(id);
            if (it == watches_.end()) return;
            // The notifier is inside its own signal: let the event loop delete it.
            it->second->notifier.release()->deleteLater();
            // Dropped before fn runs, so the callback may start or cancel watches.
            watches_.erase(it);
            fn();
        });
    }
    // Both callbacks need a pass of the event loop, so the entry is in the map before either looks
    // for it.
    watches_.emplace(id, std::move(watch));
    return id;
}

void X11Workspace::cancelWatch(int id) { watches_.erase(id); }

}  // namespace orvelle::input
