#pragma once

class QObject;

namespace orvelle::ui {

// Where the pointing-hand cursor goes. Views push it when the pointer enters them and pop it when it
// leaves; the real stack sets the hand as the view's own cursor, so Qt shows it exactly while the pointer
// is over that view. A stack is put in place for one tree of objects (a window, a test's widget), never
// for the whole process, so two trees can use two stacks; tests record the calls instead.
class CursorStack {
public:
    virtual ~CursorStack() = default;
    virtual void pushPointingHand(QObject* view) = 0;
    virtual void pop(QObject* view) = 0;

    // The stack installed on `view` or its nearest ancestor, else the widget cursor.
    static CursorStack& of(const QObject* view);
    // Puts `stack` in place for `root` and everything below it; nullptr removes it. The stack must outlive
    // the views that push on it.
    static void install(QObject* root, CursorStack* stack);
};

}  // namespace orvelle::ui
