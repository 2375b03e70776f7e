#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QThread>

namespace orvelle::testing {

// The desktop's network service reporting no network. It answers on a connection and a thread of its own,
// so that the program's blocking reads on the main thread find it, and the session bus stands in for the
// system bus the program asks.
class NetworkManagerPeer {
public:
    NetworkManagerPeer();
    ~NetworkManagerPeer();
    NetworkManagerPeer(const NetworkManagerPeer&) = delete;
    NetworkManagerPeer& operator=(const NetworkManagerPeer&) = delete;

    bool isRegistered() const { return registered_; }

private:
    QThread thread_;
    QObject* service_ = nullptr;
    bool registered_ = false;
};

// What the service publishes: disconnected, without connectivity.
class OfflineNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)
public:
    uint state() const { return 20; }        // NM_STATE_DISCONNECTED
    uint connectivity() const { return 1; }  // NM_CONNECTIVITY_NONE
};

}  // namespace orvelle::testing
