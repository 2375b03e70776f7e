/*
 * Holds the process-wide flag and the watch that feeds it. The constructor asks the desktop portal
 * once, then listens both for the portal's signal and for changes to the user default. Each source
 * ends in apply(), which picks the winner and hands it to the flag and to the UI kit.
 */
#include "notch/NotchReduceMotion.h"

#include "core/UserDefaults.h"
#include "ui/MotionSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include <atomic>

namespace orvelle::notch {

namespace {

// Relaxed order is enough, since no other data is published through the flag.
std::atomic<bool> flag{false};

const QString settingsPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps its answer in a variant, sometimes twice.
QVariant unwrap(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    // A value that was not wrapped comes back unchanged.
    return v;
}

}  // namespace

bool notchReduceMotion() { return flag.load(std::memory_order_relaxed); }
void setNotchReduceMotion(bool on) { flag.store(on, std::memory_order_relaxed); }

NotchReduceMotionWatch::NotchReduceMotionWatch(UserDefaults& defaults, ui::MotionSettings& motion, QString service,
                                                     QObject* parent)
    : QObject(parent), defaults_(defaults), motion_(motion) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, settingsPath, settingsInterface, QStringLiteral("Read"));
        call << gnomeInterface << animationsKey;
        // Blocks the constructor for up to one second; an error or timeout leaves desktop_ empty.
        const QDBusMessage answer = bus.call(call, QDBus::Block, 1000);
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            const QVariant value = unwrap(answer.arguments().front());
            // The setting says animations are on, so it is negated. Only a real bool counts, as
            // toBool() would also convert other types.
            if (value.metaType() == QMetaType::fromType<bool>()) desktop_ = !value.toBool();
        }
        // Subscribed even when the read failed, so a later signal can still fill desktop_ and take
        // over from the user default.
        bus.connect(service, settingsPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == defaultsKey) apply();
    });
    apply();
}

void NotchReduceMotionWatch::settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns != gnomeInterface || key != animationsKey) return;
    const QVariant v = unwrap(value.variant());
    if (v.metaType() != QMetaType::fromType<bool>()) return;
    desktop_ = !v.toBool();
    apply();
}

void NotchReduceMotionWatch::apply() {
    // Tests whether the desktop answered, not what it said: a desktop answer of false beats a user
    // default of true.
    const bool on = desktop_ ? *desktop_ : defaults_.boolean(defaultsKey);
    setNotchReduceMotion(on);
    motion_.setReduceMotion(on);
}

}  // namespace orvelle::notch
