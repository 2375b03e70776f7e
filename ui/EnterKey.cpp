/*
 * Clicks a button on Enter; auto-repeats are accepted without a click, so a held key does not
 * travel on to the parent.
 */
#include "ui/EnterKey.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace orvelle::ui {

bool pressOnEnter(QAbstractButton& button, QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (!event->isAutoRepeat()) button.click();
    event->accept();
    return true;
}

}  // namespace orvelle::ui
