#pragma once

class QAbstractButton;
class QKeyEvent;

namespace orvelle::ui {

// Enter (Return or the keypad's, with no other modifier) presses the focused button as Space does, the way
// it does a link or a row of a list. Returns whether the key was taken; a held key presses once.
bool pressOnEnter(QAbstractButton& button, QKeyEvent* event);

}  // namespace orvelle::ui
