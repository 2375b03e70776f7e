/*
 * Asks the desktop's accessibility bus over D-Bus whether accessibility support is switched on.
 */
#include "settings/AccessibilityStatus.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace orvelle {

bool accessibilityEnabled() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface properties(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                              QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    // The call blocks, so the wait is capped at 500 ms.
    properties.setTimeout(500);
    const QDBusReply<QDBusVariant> reply =
        properties.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
    // A failed or timed-out call reads as off, like a missing session bus.
    return reply.isValid() && reply.value().variant().toBool();
}

}  // namespace orvelle
