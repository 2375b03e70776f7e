#include "onboarding/LinuxPermissions.h"

#include "speech/audio/AudioInputDevice.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace orvelle {

namespace {
const QString a11yService = QStringLiteral("org.a11y.Bus");
const QString a11yPath = QStringLiteral("/org/a11y/bus");
const QString a11yStatus = QStringLiteral("org.a11y.Status");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
}  // namespace

LinuxPermissions::LinuxPermissions(const InputDeviceReads* devices, std::function<void()> requestShortcutWatch,
                                   QDBusConnection bus)
    : devices_(devices), requestShortcutWatch_(std::move(requestShortcutWatch)), bus_(std::move(bus)) {}

SystemPermissions::MicrophoneStatus LinuxPermissions::microphoneStatus() const {
    if (!devices_) return MicrophoneStatus::restricted;
    return devices_->listInputDevices().empty() ? MicrophoneStatus::notDetermined : MicrophoneStatus::authorised;
}

void LinuxPermissions::requestMicrophoneAccess(std::function<void(bool)> done) {
    // No per-application prompt: the answer is whether there is an input to capture from.
    if (done) done(microphoneStatus() == MicrophoneStatus::authorised);
}

std::optional<bool> LinuxPermissions::accessibilityEnabled() const {
    QDBusMessage call = QDBusMessage::createMethodCall(a11yService, a11yPath, properties, QStringLiteral("Get"));
    call << a11yStatus << QStringLiteral("IsEnabled");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool LinuxPermissions::setAccessibilityEnabled(bool enabled) {
    QDBusMessage call = QDBusMessage::createMethodCall(a11yService, a11yPath, properties, QStringLiteral("Set"));
    call << a11yStatus << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    return bus_.call(call, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
}

bool LinuxPermissions::isAccessibilityTrusted() const { return accessibilityEnabled().value_or(false); }

void LinuxPermissions::requestAccessibility() {
    setAccessibilityEnabled(true);
    if (requestShortcutWatch_) requestShortcutWatch_();
}

void LinuxPermissions::openMicrophoneSettings() {
    // The desktop's sound settings, where one exists; nothing happens otherwise.
    if (!QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}))
        QProcess::startDetached(QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")});
}

}  // namespace orvelle
