#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

namespace orvelle::platform {

// The computer woke from sleep.
class WakeWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void didWake();
};

// Reports whether a usable network path exists, each time that may have changed.
class NetworkPathWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether a usable path exists now; none while the watch cannot tell.
    virtual std::optional<bool> isUsable() const { return std::nullopt; }
signals:
    void pathChanged(bool usable);
};

// Logind's PrepareForSleep(false) on the system bus (or on the given bus, for tests). Without a bus the
// watch stays silent.
std::unique_ptr<WakeWatch> makeLogindWakeWatch();
std::unique_ptr<WakeWatch> makeLogindWakeWatch(const QDBusConnection& bus);
// Qt's network information (reachability Online counts as usable). Without a backend the watch stays silent.
std::unique_ptr<NetworkPathWatch> makeQtNetworkPathWatch();

}  // namespace orvelle::platform
