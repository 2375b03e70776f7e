/*
 * Publishes a fake NetworkManager on the session bus from a worker thread, after pointing the
 * system bus address at the session bus. Setup and teardown run inside that thread through
 * blocking calls, so registered_ is settled when the constructor returns. The address change
 * reaches only system bus connections opened afterwards, so the peer has to exist before the
 * program opens its own.
 */
#include "app/testsupport/NetworkManagerPeer.h"

namespace orvelle::testing {

namespace {
const QString connectionName = QStringLiteral("orvelle-test-network-manager");
const QString serviceName = QStringLiteral("org.freedesktop.NetworkManager");
}  // namespace

NetworkManagerPeer::NetworkManagerPeer() {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    thread_.start();
    service_ = new OfflineNetworkManager;
    service_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        service_,
        [this] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
            // The object comes before the name, so a client that sees the name finds the object
            // behind it.
            registered_ = bus.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), service_,
                                             QDBusConnection::ExportAllProperties) &&
                          bus.registerService(serviceName);
        },
        Qt::BlockingQueuedConnection);
}

NetworkManagerPeer::~NetworkManagerPeer() {
    QMetaObject::invokeMethod(
        service_,
        [this] {
            QDBusConnection bus(connectionName);
            bus.unregisterService(serviceName);
            bus.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"));
            service_->deleteLater();  // once the thread ends
        },
        Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus(connectionName);
    thread_.quit();
    // A QThread must not be destroyed while it still runs.
    thread_.wait();
}

}  // namespace orvelle::testing
