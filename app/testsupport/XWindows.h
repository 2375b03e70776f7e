#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvelle::testing {

// The test session's X server as a person sees it: the viewable top-level windows, where they are, and
// what they show.
class XWindows {
public:
    struct Window {
        unsigned long id = 0;
        QString name;
        QPoint position;  // on the root window
        QSize size;
    };

    XWindows();
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    QSize screenSize() const;
    std::vector<Window> viewable() const;
    std::optional<Window> find(const std::function<bool(const Window&)>& matches) const;
    QImage grab(const Window& window) const;
    // The user's pointer clicks at a point of the screen (XTest).
    void click(QPoint at) const;
    // The user closes the window from its title bar (the window manager's delete request).
    void close(const Window& window) const;

private:
    void* display_ = nullptr;
};

}  // namespace orvelle::testing
