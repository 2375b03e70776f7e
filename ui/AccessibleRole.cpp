/*
 * Hands Qt a QAccessibleWidget with a role assigned beforehand, either by class name in a shared
 * table or by a property on a single widget. Both assign() overloads register byRole() on first
 * use. When Qt asks for an interface, byRole() reads the property before the table, so a widget's
 * own role wins over its class's.
 */
#include "ui/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

#include <mutex>

namespace orvelle::ui::AccessibleRole {

namespace {

QHash<QString, QAccessible::Role>& roles() {
    static QHash<QString, QAccessible::Role> table;
    return table;
}

constexpr const char* widgetRole = "orvelleAccessibleRole";

QAccessibleInterface* byRole(const QString& key, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    if (const QVariant own = object->property(widgetRole); own.isValid())
        return new QAccessibleWidget(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(own.toInt()));
    // Qt tries the object's class name first and then its base classes', so a subclass without an
    // entry gets its base's role.
    const auto it = roles().constFind(key);
    if (it == roles().constEnd()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), *it);
}

void installOnce() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(byRole); });
}

}  // namespace

void assign(const QMetaObject& type, QAccessible::Role role) {
    installOnce();
    roles().insert(QString::fromLatin1(type.className()), role);
}

void assign(QWidget& widget, QAccessible::Role role) {
    installOnce();
    // Set before the query below, which may itself create the interface through byRole().
    widget.setProperty(widgetRole, static_cast<int>(role));
    // An interface made before (the widget was named, or read) keeps its old role: it is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace orvelle::ui::AccessibleRole
