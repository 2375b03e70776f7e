/*
 * Turns logind's PrepareForSleep signal on the system bus into didWake(). The signal comes with
 * true before a sleep and false after it, and only the second is passed on. One factory picks the
 * system bus itself, the other takes the connection from its caller.
 */
#include "platform/SystemEvents.h"


#include <QDBusConnection>

namespace orvelle::platform {
namespace {

class LogindWakeWatch final : public WakeWatch {
    Q_OBJECT
public:
    explicit LogindWakeWatch(QDBusConnection bus) {
        // Without a bus connection the object is still made but never emits, so the factories
        // return a non-null watch either way.
        if (!bus.isConnected()) return;
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
    }

private slots:
    // true before the machine sleeps, false once it has woken.
    void prepareForSleep(bool sleeping) {
        if (!sleeping) emit didWake();
    }
};

}  // namespace

std::unique_ptr<WakeWatch> makeLogindWakeWatch() { return makeLogindWakeWatch(QDBusConnection::systemBus()); }
std::unique_ptr<WakeWatch> makeLogindWakeWatch(const QDBusConnection& bus) {
    return std::make_unique<LogindWakeWatch>(bus);
}

}  // namespace orvelle::platform

#include "LogindWakeWatch.moc"
