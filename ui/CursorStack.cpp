/*
 * Finds a view's cursor stack by walking up its parents to the nearest object that carries a
 * pointer in a dynamic property, and otherwise hands out one shared stack that sets the widget's
 * own cursor.
 */
#include "ui/CursorStack.h"

#include <QVariant>
#include <QWidget>

namespace orvelle::ui {

namespace {

class WidgetCursorStack : public CursorStack {
public:
    void pushPointingHand(QObject* view) override {
        if (auto* widget = qobject_cast<QWidget*>(view)) widget->setCursor(Qt::PointingHandCursor);
    }
    void pop(QObject* view) override {
        if (auto* widget = qobject_cast<QWidget*>(view)) widget->unsetCursor();
    }
};

constexpr const char* kProperty = "orvelleCursorStack";

}  // namespace

CursorStack& CursorStack::of(const QObject* view) {
    for (const QObject* o = view; o; o = o->parent()) {
        const QVariant installed = o->property(kProperty);
        if (installed.isValid()) return *static_cast<CursorStack*>(installed.value<void*>());
    }
    static WidgetCursorStack widgets;
    return widgets;
}

void CursorStack::install(QObject* root, CursorStack* stack) {
    // An invalid QVariant removes the dynamic property, so a lookup goes on to the next ancestor.
    root->setProperty(kProperty, stack ? QVariant::fromValue<void*>(stack) : QVariant());
}

}  // namespace orvelle::ui
