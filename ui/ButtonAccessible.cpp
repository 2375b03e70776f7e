/*
 * Exposes a button to assistive tools through QAccessibleWidget, adding a fallback name and a
 * press action that ends in the button's own click().
 */
#include "ui/ButtonAccessible.h"

namespace orvelle::ui {

ButtonAccessible::ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
}

QString ButtonAccessible::text(QAccessible::Text t) const {
    const QString own = QAccessibleWidget::text(t);
    return t == QAccessible::Name && own.isEmpty() ? button()->text() : own;
}

QStringList ButtonAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (button()->isEnabled()) names.prepend(pressAction());
    return names;
}

void ButtonAccessible::doAction(const QString& name) {
    if (name == pressAction()) {
        // A press that arrives after the button was disabled ends here and never reaches the base
        // class.
        if (button()->isEnabled()) button()->click();
        return;
    }
    QAccessibleWidget::doAction(name);
}

}  // namespace orvelle::ui
