#pragma once

#include <QAccessible>

struct QMetaObject;
class QWidget;

namespace orvelle::ui {

// Gives every widget of a class a fixed accessible role (static text, graphic) instead of the generic
// one, for views that need nothing else from assistive technology. Name and description stay the
// widget's own.
namespace AccessibleRole {
void assign(const QMetaObject& type, QAccessible::Role role);
// One widget's role, whatever its class (a sheet is a dialog whether it is a QDialog or not).
void assign(QWidget& widget, QAccessible::Role role);
}  // namespace AccessibleRole

}  // namespace orvelle::ui
