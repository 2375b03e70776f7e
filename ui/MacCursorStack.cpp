/*
 * Routes pointing-hand requests to one shared stack, by default one that sets the cursor on the
 * widget itself.
 */
#include "ui/MacCursorStack.h"

#include <QWidget>

namespace orvelle {

namespace {

class WidgetCursorStack : public MacCursorStack {
public:
    void pushPointingHand(QObject* view) override {
        if (auto* widget = qobject_cast<QWidget*>(view)) widget->setCursor(Qt::PointingHandCursor);
    }
    void pop(QObject* view) override {
        if (auto* widget = qobject_cast<QWidget*>(view)) widget->unsetCursor();
    }
};

MacCursorStack* replacement = nullptr;

}  // namespace

MacCursorStack& MacCursorStack::shared() {
    static WidgetCursorStack widgets;
    return replacement ? *replacement : widgets;
}

// The pointer is kept without ownership, so the stack must stay alive until it is replaced or
// reset.
void MacCursorStack::setShared(MacCursorStack* stack) { replacement = stack; }

}  // namespace orvelle
