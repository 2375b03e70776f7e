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

QAccessibleInterface* byRole(const QString& key, QObject* object) {
    const auto it = roles().constFind(key);
    if (it == roles().constEnd() || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), *it);
}

}  // namespace

void assign(const QMetaObject& type, QAccessible::Role role) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(byRole); });
    roles().insert(QString::fromLatin1(type.className()), role);
}

}  // namespace orvelle::ui::AccessibleRole
