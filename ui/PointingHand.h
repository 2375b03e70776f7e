#pragma once

#include <QObject>
#include <QPointer>

namespace orvelle::ui {

class CursorStack;

// Keeps the pointing hand over one view balanced: one push when the pointer enters the view while it is
// enabled, one pop when the pointer leaves, when the view is disabled or when it leaves the window (is
// hidden or destroyed). A pop never happens without a push of the same view; re-enabling a view under the
// pointer waits for the next hover change.
class PointingHand : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPushed READ isPushed NOTIFY pushedChanged)
public:
    // Whether the view's own enabled flag is followed (buttons, hover grounds) or the hand is always
    // wanted (rows and cards).
    enum class Enabled { followView, always };

    // Follows `view`'s enter, leave, enable and hide events; the object is owned by the view. Pushes go to
    // the view's cursor stack (CursorStack::of), looked up at each push.
    explicit PointingHand(QObject* view, Enabled enabled = Enabled::followView);
    // A model driven by hand (no events followed); `view` is what the cursor stack is told about. Without
    // a stack, the view's own is looked up at each push.
    PointingHand(QObject* view, CursorStack* stack, bool isEnabled);
    ~PointingHand() override;

    bool isPushed() const { return pushed_; }
    bool isEnabled() const { return enabled_; }

    void hoverChanged(bool inside);
    void setEnabled(bool enabled);
    void leftWindow();

signals:
    void pushedChanged(bool pushed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPushed(bool pushed);

    QPointer<QObject> view_;
    CursorStack* stack_;           // none: the view's stack, looked up at each push
    CursorStack* pushedOn_ = nullptr;  // where the current push went, so its pop goes there too
    bool enabled_;
    bool followEnabled_ = false;
    bool pushed_ = false;
};

}  // namespace orvelle::ui
