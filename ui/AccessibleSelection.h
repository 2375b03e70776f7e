#pragma once

class QAbstractButton;

namespace orvelle::ui::AccessibleSelection {

// Marks a button as an item of a set that can be picked (a language of the picker): on the bus it is a
// push button that is selectable, and selected while `selected`; a change is told to screen readers as a
// change of the selected state, which they speak for the item the keyboard is on.
void set(QAbstractButton& button, bool selected);

// Whether the button shows as selected to assistive technologies.
bool isSelected(const QAbstractButton& button);

}  // namespace orvelle::ui::AccessibleSelection
