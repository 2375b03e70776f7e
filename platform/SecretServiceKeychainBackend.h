#pragma once

#include "platform/KeychainBackend.h"

#include <optional>

namespace orvelle::platform {

// Keychain items in the desktop's Secret Service (libsecret). Every item carries the attributes
// service, account, accessible ("afterFirstUnlockThisDeviceOnly") and access-group (empty for items of
// the application's own group), and every search matches all four, so items of another group or
// accessibility are never matched.
//
// A locked collection answers interactionNotAllowed, and a missing service or a D-Bus failure answers
// notAvailable: neither is ever reported as a missing item.
class SecretServiceKeychainBackend final : public KeychainBackend {
public:
    SecretServiceKeychainBackend(QString service, std::optional<QString> accessGroup);

    OSStatus add(const QString& account, const QByteArray& data) override;
    OSStatus update(const QString& account, const QByteArray& data) override;
    KeychainCopy copy(const QString& account) override;
    OSStatus remove(const QString& account) override;

    const QString& service() const { return service_; }
    const std::optional<QString>& accessGroup() const { return accessGroup_; }

private:
    QString service_;
    std::optional<QString> accessGroup_;
};

}  // namespace orvelle::platform
