#pragma once

#include <QAccessible>

struct QMetaObject;

namespace orvelle::ui {

// Gives every widget of a class a fixed accessible role (static text, graphic) instead of the generic
// one, for views that need nothing else from assistive technology. Name and description stay the
// widget's own.
namespace AccessibleRole {
void assign(const QMetaObject& type, QAccessible::Role role);
}  // namespace AccessibleRole

}  // namespace orvelle::ui
