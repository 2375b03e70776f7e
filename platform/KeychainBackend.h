#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvelle::platform {

// Keychain statuses. The values are the ones the application's logs and tests have always used, so
// every backend answers in these numbers whatever its own error codes are.
using OSStatus = std::int32_t;
namespace keychain_status {
constexpr OSStatus success = 0;
constexpr OSStatus itemNotFound = -25300;
constexpr OSStatus duplicateItem = -25299;
constexpr OSStatus notAvailable = -25291;          // no keychain service, or it cannot be talked to
constexpr OSStatus interactionNotAllowed = -25308;  // the keychain is locked
constexpr OSStatus missingEntitlement = -34018;
constexpr OSStatus ioError = -36;
}  // namespace keychain_status

struct KeychainCopy {
    OSStatus status = keychain_status::success;
    std::optional<QByteArray> data;
};

// Generic-password items addressed by a complete account name; every call answers a status.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // Stores bytes under a new item; an existing item answers duplicateItem and is left alone.
    virtual OSStatus add(const QString& account, const QByteArray& data) = 0;
    // Replaces the bytes of an existing item; a missing item answers itemNotFound.
    virtual OSStatus update(const QString& account, const QByteArray& data) = 0;
    virtual KeychainCopy copy(const QString& account) = 0;
    virtual OSStatus remove(const QString& account) = 0;
};

}  // namespace orvelle::platform
