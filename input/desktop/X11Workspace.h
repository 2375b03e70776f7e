#pragma once

#include "input/desktop/Workspace.h"

#include <map>
#include <memory>

class QSocketNotifier;

namespace orvelle::input {

class X11Connection;

// The front application from EWMH: the window in _NET_ACTIVE_WINDOW, or (without a window manager) the
// top-level window that holds the input focus; its _NET_WM_PID and WM_CLASS. Process ends are watched
// through pidfd.
class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    explicit X11Workspace(X11Connection& x, QObject* parent = nullptr);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmost() const override;
    qint64 ownPid() const override;
    std::optional<bool> ownFocusTakesText() const override;
    bool isRunning(qint64 pid) const override;
    int watchTermination(qint64 pid, std::function<void()> fn) override;
    void cancelWatch(int id) override;

private:
    std::optional<RunningApplication> describe(unsigned long window) const;

    X11Connection& x_;
    int subscription_ = 0;
    qint64 lastFront_ = 0;
    int nextWatch_ = 1;
    struct Watch;
    std::map<int, std::unique_ptr<Watch>> watches_;
};

}  // namespace orvelle::input
