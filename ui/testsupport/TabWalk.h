#pragma once

#include <QAccessible>
#include <QList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace orvelle::testing {

// The name a screen reader says for a widget (a button's or label's text where it has no name of its own).
inline QString spokenName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name) : QString();
}

// Gives `from` the focus and presses Tab; gives each widget the focus lands on, up to the first one
// `isEnd` holds for (left out) or `presses` presses. Follows the window's focus, so that the window
// need not be the active one.
inline QList<QWidget*> tabWalk(QWidget* from, int presses, const std::function<bool(QWidget*)>& isEnd) {
    from->setFocus(Qt::TabFocusReason);
    QWidget* window = from->window();
    QList<QWidget*> reached;
    for (int press = 0; press < presses && window->focusWidget(); ++press) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QWidget* focused = window->focusWidget();
        if (!focused || isEnd(focused)) break;
        reached.append(focused);
    }
    return reached;
}

}  // namespace orvelle::testing
