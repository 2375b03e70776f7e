/*
 * Reads and switches a desktop setting through the standard D-Bus property calls, Get and Set.
 * Both block the calling thread for up to a second, and a missing or failed answer comes back as a
 * value (none or false).
 */
#include "platform/AccessibilityBus.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace orvelle::platform {

namespace {
const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString status = QStringLiteral("org.a11y.Status");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int timeoutMs = 1000;
}  // namespace

AccessibilityBus::AccessibilityBus(QDBusConnection bus) : bus_(std::move(bus)) {}

std::optional<bool> AccessibilityBus::enabled() const {
    if (!bus_.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    call << status << QStringLiteral("IsEnabled");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Get answers with a variant around the value, so it is unwrapped twice.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool AccessibilityBus::setEnabled(bool enabled) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
    // Set takes its value as a variant; a bare bool would give the call another signature.
    call << status << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    return bus_.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

}  // namespace orvelle::platform
