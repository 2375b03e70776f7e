#pragma once

class QObject;

namespace orvelle {

// Where the pointing-hand cursor goes. Views push it when the pointer enters them and pop it when it
// leaves; the real stack sets the hand as the view's own cursor, so Qt shows it exactly while the pointer
// is over that view. Tests record the calls instead.
class MacCursorStack {
public:
    virtual ~MacCursorStack() = default;
    virtual void pushPointingHand(QObject* view) = 0;
    virtual void pop(QObject* view) = 0;

    // The stack the views use: the widget cursor unless a test has put another in place.
    static MacCursorStack& shared();
    // Replaces the shared stack (nullptr restores the widget cursor); for tests.
    static void setShared(MacCursorStack* stack);
};

}  // namespace orvelle
