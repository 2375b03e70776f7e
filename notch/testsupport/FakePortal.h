#pragma once

#include <QDBusVariant>
#include <QObject>

namespace orvelle::testing {

// A desktop portal's settings, registered by a test on its session bus.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    bool animations = false;
public slots:
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns == QStringLiteral("org.gnome.desktop.interface") && key == QStringLiteral("enable-animations"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
        return QDBusVariant(QVariant());
    }
};

}  // namespace orvelle::testing
