#include "ui/AccessibleSelection.h"

#include "ui/ButtonAccessible.h"

#include <mutex>

namespace orvelle::ui::AccessibleSelection {

namespace {

constexpr const char* selectedProperty = "orvelleAccessibleSelected";

// A push button, pressed as any other, with the selectable and selected states of an item of a set.
class SelectableButtonAccessible final : public ButtonAccessible {
public:
    explicit SelectableButtonAccessible(QAbstractButton* button) : ButtonAccessible(button) {}
    QAccessible::State state() const override {
        QAccessible::State s = ButtonAccessible::state();
        s.selectable = true;
        s.selected = isSelected(*button());
        return s;
    }
};

QAccessibleInterface* selectable(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button || !button->property(selectedProperty).isValid()) return nullptr;
    return new SelectableButtonAccessible(button);
}

}  // namespace

bool isSelected(const QAbstractButton& button) { return button.property(selectedProperty).toBool(); }

void set(QAbstractButton& button, bool selected) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(selectable); });
    const QVariant before = button.property(selectedProperty);
    button.setProperty(selectedProperty, selected);
    if (!before.isValid()) {
        // An interface made before (the button was named) is the plain one: it is made anew.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&button);
            made && !dynamic_cast<SelectableButtonAccessible*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        return;
    }
    if (before.toBool() == selected) return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(&button, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace orvelle::ui::AccessibleSelection
