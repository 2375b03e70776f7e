#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace orvelle::ui {

// What a view that paints its own texts and controls shows to screen readers: one element per text,
// heading or control, where it is drawn.
struct AccessibleElement {
    enum class Kind { text, heading, button };
    Kind kind = Kind::text;
    QString name;
    QRectF rect;                    // in the host's coordinates
    std::function<void()> press = {};  // a button's action
    bool enabled = true;
    // What a control is set to ("Casual", "Off"), read after its name: screen readers on Linux read a
    // button's description there (Qt's value interface carries numbers only).
    QString value = {};

    static AccessibleElement text(QString name, QRectF rect) { return {Kind::text, std::move(name), rect, {}, true}; }
    static AccessibleElement heading(QString name, QRectF rect) { return {Kind::heading, std::move(name), rect, {}, true}; }
    static AccessibleElement button(QString name, QRectF rect, std::function<void()> press, bool enabled) {
        return {Kind::button, std::move(name), rect, std::move(press), enabled};
    }
    friend bool operator==(const AccessibleElement& a, const AccessibleElement& b) {
        return a.kind == b.kind && a.name == b.name && a.rect == b.rect && a.enabled == b.enabled && a.value == b.value;
    }
};

// Invisible stand-ins over a painted view, one per element: screen readers find, read and press them,
// while the pointer and the painting stay the view's own. `set` replaces the list; unchanged lists cost
// nothing.
class AccessibleOverlay {
public:
    explicit AccessibleOverlay(QWidget& host) : host_(&host) {}
    ~AccessibleOverlay();
    AccessibleOverlay(const AccessibleOverlay&) = delete;
    AccessibleOverlay& operator=(const AccessibleOverlay&) = delete;

    void set(std::vector<AccessibleElement> elements);
    const std::vector<AccessibleElement>& elements() const { return elements_; }
    // The button whose part of the view holds the host's keyboard (an index into the elements, or none):
    // screen readers are told it took the focus and find it focused, as if it were a control of its own.
    void setKeyboardOn(std::optional<std::size_t> element);
    // Runs `update` (which calls `set`) once the event loop turns: a burst of changes updates once, and
    // never from inside a paint. Nothing runs once the host is gone.
    void updateLater(std::function<void()> update);

private:
    QPointer<QWidget> host_;
    std::vector<AccessibleElement> elements_;
    std::vector<QPointer<QWidget>> standIns_;
    std::optional<std::size_t> keyboardOn_;
    bool updatePending_ = false;
};

// The stand-ins themselves (public so that their accessible roles can be assigned by class).
class AccessibleTextStandIn : public QWidget {
    Q_OBJECT
public:
    explicit AccessibleTextStandIn(QWidget* parent);
};
class AccessibleHeadingStandIn : public QWidget {
    Q_OBJECT
public:
    explicit AccessibleHeadingStandIn(QWidget* parent);
};
class AccessibleButtonStandIn : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccessibleButtonStandIn(QWidget* parent);
    // Whether the host's keyboard is on the part this button stands for (it never takes the focus itself).
    bool keyboardOn() const { return keyboardOn_; }
    void setKeyboardOn(bool on) { keyboardOn_ = on; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    bool keyboardOn_ = false;
};

}  // namespace orvelle::ui
